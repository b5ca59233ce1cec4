// The find window's page: the job it searches, the search form (the job's
// find criterion: a file mask and, behind the advanced button, further
// criteria) drawn by the shared node script, Find and Clear, the count of
// the matches and the link that shows them in the profile window.
(function () {
  'use strict';

  function call(member) {
    try {
      return external.Method0(member);
    } catch (error) {
      return null;  // the program showed what went wrong
    }
  }

  function refreshCaption() {
    document.getElementById('count').textContent = String(call('M_GetCountCaption') ?? '');
    document.getElementById('clear').hidden = call('M_IsClearResult') !== 1;
    document.getElementById('results').hidden = call('M_IsLink') !== 1;
  }

  function showChanged() {
    document.getElementById('find').classList.toggle('changed', call('M_IsChangedNode') === 1);
  }

  window.ExtRefreshCaption = function () { setTimeout(refreshCaption, 0); };

  OptionNodes.hooks.drawn = showChanged;
  OptionNodes.hooks.modified = showChanged;
  OptionNodes.hooks.key = function (item, code) {
    try { external.Method2('M_KeyPressed', item.id, code); } catch (error) { /* shown */ }
  };

  document.addEventListener('DOMContentLoaded', function () {
    // The window names the job it searches.
    const caption = String(call('M_GetCaption') ?? '');
    document.getElementById('caption').textContent = caption;
    if (caption) document.title = caption;
    document.getElementById('find').textContent = external.LS('find_button_find');
    document.getElementById('clear').textContent = external.LS('find_button_clear');
    document.getElementById('results').textContent = external.LS('find_results_link');
    document.getElementById('find').addEventListener('click', function () {
      call('M_Find');
      refreshCaption();
      showChanged();
    });
    document.getElementById('clear').addEventListener('click', function () {
      call('M_ClearResult');
      refreshCaption();
    });
    document.getElementById('results').addEventListener('click', function (event) {
      event.preventDefault();
      call('M_GoToFindResults');
    });
    OptionNodes.show(document.getElementById('form'), true);
    refreshCaption();
  });
})();
