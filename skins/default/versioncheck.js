// The version-check pages. The program reads the update service's reply
// itself and hands it here only to be shown, in a frame whose sandbox runs
// none of its scripts; what failed arrives as text.
(function () {
  'use strict';
  window.ShowReply = function (html) {
    const frame = document.getElementById('reply');
    if (!frame || typeof html !== 'string') return false;
    frame.srcdoc = html;
    frame.hidden = false;
    document.getElementById('notice').hidden = true;
    return true;
  };
  window.ShowFailure = function (text) {
    const failure = document.getElementById('failure');
    if (!failure) return false;
    failure.textContent = String(text);
    return true;
  };
})();
