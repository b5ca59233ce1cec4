// The profile page's openers of the other windows: the options window at
// the selected job, the job's own menu (the find window among it) and an
// item's menu on a right click, and the messages a find window found, which
// the program hands over as a message view's ID.
(function () {
  'use strict';

  function selectedJob() {
    try { return external.Method0('M_GetSelectedAssoc'); } catch (error) { return null; }
  }

  function showCollection(id) {
    const list = document.getElementById('collection');
    if (!list) return;
    list.replaceChildren();
    let shown = null;
    try { shown = external.ObjByID(id); } catch (error) { shown = null; }
    if (!shown) return;
    for (let message = shown.GetFirst(); message; message = shown.GetNext(message)) {
      const entry = document.createElement('li');
      // A message of an item is shown by the item's path below the job's
      // folders: a name alone may stand for more than one item.
      const item = message.GetObjM('m_SolutionWPtr');
      entry.textContent = String((item ? item.Method0('M_ToPathFromRoot') ?? item.Method0('M_ToFilename') : null) ??
        message.Method0('M_GetMessageText') ?? '');
      list.appendChild(entry);
    }
    document.getElementById('found').hidden = false;
  }

  // The program waits for the call: the page reads the view once it returned.
  // The message pane (profile.js) hears the call too.
  const showInMessagePane = window.ExtShowCollection;
  window.ExtShowCollection = function (id) {
    if (showInMessagePane) showInMessagePane(id);
    setTimeout(function () { showCollection(String(id)); }, 0);
  };

  document.addEventListener('DOMContentLoaded', function () {
    document.getElementById('options').addEventListener('click', function () {
      try { external.Method0('M_OpenJobProperties'); } catch (error) { /* shown */ }
    });
    document.getElementById('jobs').addEventListener('contextmenu', function (event) {
      const row = event.target.closest('li[data-job-id]');
      if (!row) return;
      external.ServerGate(JSON.stringify({ m: 'SetActiveJob', jobID: row.dataset.jobId }));
      const job = selectedJob();
      if (job) external.ShowContextMenu(job, job.objID());
    });
    // The menu of a message's item, for the view its row is shown in.
    document.getElementById('messages').addEventListener('contextmenu', function (event) {
      const row = event.target.closest('tr.message');
      if (!row || !row.dataset.view) return;
      let item = null;
      try {
        const message = external.ObjByID(row.dataset.id);
        item = message ? message.GetObjM('m_SolutionWPtr') : null;
      } catch (error) {
        item = null;
      }
      if (item) external.ShowContextMenu(item, row.dataset.view);
    });
  });
})();
