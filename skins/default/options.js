// The options window's page: the page of the node chosen in the tree on the
// left (the shim draws the tree the program sends), drawn by the shared node
// script, with its changed mark and the window's OK, Apply, Cancel and
// Defaults.
(function () {
  'use strict';

  function call(member, argument) {
    try {
      return argument === undefined ? external.Method0(member) : external.Method1(member, argument);
    } catch (error) {
      return null;  // the program showed what went wrong
    }
  }

  function showChanged() {
    const root = call('M_GetOptionTreeRoot');
    const mark = document.getElementById('changed');
    mark.hidden = !root || call('M_IsChangedNode', root) !== 1;
  }

  // The program's prompt answers at once: the program waits for the text.
  window.ExtEditString = function (value, question) {
    const answer = window.prompt(String(question), String(value));
    return answer === null ? undefined : answer;
  };

  OptionNodes.hooks.drawn = showChanged;
  OptionNodes.hooks.modified = showChanged;

  document.addEventListener('DOMContentLoaded', function () {
    for (const [id, key] of Object.entries({
      ok: 'button_ok', apply: 'button_apply', cancel: 'button_cancel', defaults: 'button_default',
    })) document.getElementById(id).textContent = external.LS(key);
    document.getElementById('changed').textContent = external.LS('option_page_changed');
    document.getElementById('ok').addEventListener('click', function () { call('M_OptionsWndOk'); });
    document.getElementById('apply').addEventListener('click', function () {
      call('M_OptionsWndApply');
      OptionNodes.redrawSoon();
    });
    document.getElementById('cancel').addEventListener('click', function () { call('M_TryToCloseCWnd'); });
    document.getElementById('defaults').addEventListener('click', function () {
      const root = call('M_GetOptionTreeRoot');
      if (root) call('M_OptionsWndDefault', root);
    });
    OptionNodes.show(document.getElementById('page'), false);
  });
})();
