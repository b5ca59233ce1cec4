// The profile page: the jobs and groups of the profile, the selected job's
// folders and its run. The program tells the page what changed through
// ClientGate (one event text each) and the Ext functions; the page asks it
// through ServerGate and the window's members. Every text from the program
// goes in as text, never as markup.
(function () {
  'use strict';

  const state = { jobs: [], active: null, refreshing: false, again: false };

  function gate(request) {
    const reply = external.ServerGate(JSON.stringify(request));
    return reply ? JSON.parse(reply) : null;
  }

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) made.textContent = String(text);
    if (className) made.className = className;
    return made;
  }

  function selectedJob() {
    return state.jobs.find(function (job) { return job.jobID === state.active; }) || null;
  }

  function drawJobs() {
    const list = document.getElementById('jobs');
    list.replaceChildren();
    for (const job of state.jobs) {
      const item = element('li', job.name, job.jobID === state.active ? 'selected' : '');
      item.dataset.jobId = job.jobID;
      item.dataset.status = job.status;
      item.addEventListener('click', function () {
        gate({ m: 'SetActiveJob', jobID: job.jobID });
        refreshSoon();
      });
      list.append(item);
    }
  }

  function drawGroups() {
    const list = document.getElementById('groups');
    list.replaceChildren();
    const groups = gate({ m: 'GetJobGroupsInfo', collapsed: true, jobs: true }) || [];
    if (!Array.isArray(groups)) return;
    for (const group of groups) {
      const item = element('li', group.groupID, group.collapsed ? 'collapsed' : '');
      item.addEventListener('click', function () {
        gate({ m: 'SetJobGroupCollapse', groupID: group.groupID, collapsed: !group.collapsed });
        refreshSoon();
      });
      list.append(item);
    }
  }

  function drawSelected() {
    const job = selectedJob();
    document.getElementById('job-name').textContent = job ? job.name : '';
    const body = document.querySelector('#folders tbody');
    body.replaceChildren();
    for (const folder of (job && job.folders) || []) {
      const row = element('tr');
      row.append(element('td', folder.deviceID, 'kind'), element('td', folder.url, 'address'));
      body.append(row);
    }
    const proxy = job ? external.Method0('M_GetSelectedAssoc') : null;
    const allowed = function (status) {
      try { return Boolean(proxy && status.call(proxy)); } catch (error) { return false; }
    };
    document.getElementById('analyse').disabled = !allowed(function () { return this.StatusAnalyze(); });
    document.getElementById('synchronise').disabled = !allowed(function () { return this.StatusSynchronize(); });
    document.getElementById('stop').disabled = !allowed(function () { return this.StatusStop(); });
  }

  function refresh() {
    const jobs = gate({ m: 'GetJobs' });
    state.jobs = Array.isArray(jobs) ? jobs : [];
    const active = gate({ m: 'GetActiveJob' });
    state.active = active && active.jobID ? active.jobID : null;
    drawJobs();
    drawGroups();
    drawSelected();
    document.body.dataset.ready = 'yes';
  }

  // Events arrive while the program waits for the page: the page draws
  // once the call has returned, and once per burst.
  function refreshSoon() {
    if (state.refreshing) return;
    state.refreshing = true;
    setTimeout(function () {
      state.refreshing = false;
      refresh();
    }, 0);
  }

  function runCommand(member) {
    const proxy = external.Method0('M_GetSelectedAssoc');
    if (!proxy) return;
    // A run may ask a question: the call must not hold the page.
    setTimeout(function () {
      try { proxy[member](); } catch (error) { /* the program showed the error */ }
      refreshSoon();
    }, 0);
  }

  window.ClientGate = function (text) {
    if (text === undefined) return JSON.stringify({ ver: '2.0' });
    let event;
    try { event = JSON.parse(String(text)); } catch (error) { return undefined; }
    if (event.m === 'ExtChangeBannerState') document.getElementById('banner').hidden = true;
    refreshSoon();
    return undefined;
  };

  // The direct calls: each redraws what it names.
  for (const name of ['ExtActiveAssociationStopped', 'ExtPauseStatusChanged', 'ExtAddNewMsg',
    'ExtRemoveMsg', 'ExtChangeMsg', 'ExtSelectMsg', 'ExtUpdateAfterRemove', 'ExtCountersRefresh',
    'ExtRedrawCollection', 'ExtShowCollection', 'ExtLinkToCollectionMsg', 'ExtUpdateProgressBar',
    'ExtRedrawTreeView']) {
    window[name] = function () { refreshSoon(); };
  }
  window.ExtAskNewAssocName = function () { setTimeout(renameJob, 0); };

  function renameJob() {
    const job = selectedJob();
    if (!job) return;
    const name = window.prompt('Job name', job.name);
    if (name) gate({ m: 'RenameJob', jobID: job.jobID, newJobName: name });
    refreshSoon();
  }

  document.addEventListener('DOMContentLoaded', function () {
    document.getElementById('new-job').addEventListener('click', function () {
      gate({ m: 'AddNewJob' });
      refreshSoon();
    });
    document.getElementById('rename-job').addEventListener('click', renameJob);
    document.getElementById('delete-job').addEventListener('click', function () {
      const job = selectedJob();
      if (job) gate({ m: 'DeleteJob', jobID: job.jobID });
      refreshSoon();
    });
    document.getElementById('analyse').addEventListener('click', function () { runCommand('CommandAnalyze'); });
    document.getElementById('synchronise').addEventListener('click', function () { runCommand('CommandSynchronize'); });
    document.getElementById('stop').addEventListener('click', function () { runCommand('CommandStop'); });
    refresh();
  });
})();
