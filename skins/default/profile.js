// The profile page: the jobs and groups of the profile, the selected job's
// folders, its run, its messages a page at a time, the event log, the banner
// and, while a run waits for the user, the question it asks. The program tells the page what changed through ClientGate (one
// event text each) and the Ext functions; the page asks it through
// ServerGate and the window's members. Every text from the program goes in
// as text, never as markup. Program calls may come while the page waits in
// one of its own calls: they only note what to draw, and the page draws
// once that call has returned.
(function () {
  'use strict';

  const tabs = ['all', 'new', 'changed', 'deleted', 'warning', 'useraction', 'questionable', 'excluded',
    'unchanged', 'info'];
  const tabCaptions = {
    all: 'All', new: 'New', changed: 'Changed', deleted: 'Deleted', warning: 'Warnings',
    useraction: 'Your choices', questionable: 'Questionable', excluded: 'Excluded', unchanged: 'Unchanged',
    info: 'Retries',
  };
  const statusWords = ['Idle', 'Waiting', 'Ready', 'Running', 'Analyzing', 'Synchronizing', 'Messages',
    'Needs attention', 'Folder missing'];
  const progressWords = ['', 'Analyzing', 'Running', 'Synchronizing', 'Paused'];
  const waitingWord = 'Waiting for your answer';
  // A folder not placed yet has no kind to show.
  const deviceWords = { 0: '', 3: 'Local folder' };
  const localDevice = 3;

  const state = {
    jobs: [], active: null, groups: [], perPage: 50,
    waiting: new Map(),  // job ID -> the message its run waits for the user to answer
    marked: null,        // the ID of the message to show marked once its page is drawn
    job: null,        // the selected job: { jobID, objID, proxy, folders, views, viewIDs }
    shown: 'all',     // the tab shown
    pending: new Set(), timer: null,
  };

  function gate(request) {
    const reply = external.ServerGate(JSON.stringify(request));
    return reply ? JSON.parse(reply) : null;
  }

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined && text !== null) made.textContent = String(text);
    if (className) made.className = className;
    return made;
  }

  function button(text, className, onClick) {
    const made = element('button', text, className);
    made.type = 'button';
    made.addEventListener('click', onClick);
    return made;
  }

  function option(name) {
    try { return Number(external.Method1('M_GetGlobalOption', name)) || 0; } catch (error) { return 0; }
  }

  // What the program asked for is drawn once the page's own call has
  // returned, each part once however often it was asked.
  function soon(part) {
    state.pending.add(part);
    if (state.timer !== null) return;
    state.timer = setTimeout(function () {
      state.timer = null;
      const parts = new Set(state.pending);
      state.pending.clear();
      draw(parts);
    }, 0);
  }

  function draw(parts) {
    const all = parts.has('profile');
    if (all || parts.has('jobs')) readJobs();
    if (all || parts.has('jobs') || parts.has('groups')) drawJobs();
    if (all || parts.has('jobs') || parts.has('selected')) drawSelected();
    if (all || parts.has('selected') || parts.has('buttons')) drawRunButtons();
    if (all || parts.has('selected') || parts.has('progress')) drawProgress();
    if (all || parts.has('selected') || parts.has('messages')) drawMessages();
    else if (parts.has('pager')) drawPager(document.querySelector('#messages tbody').children.length);
    if (all || parts.has('tabs')) drawTabs();
    if (all || parts.has('log')) drawEventLog();
    if (all || parts.has('jobs') || parts.has('question')) drawQuestion();
    // A question chosen in the banner for another job is shown once that job's tabs are there.
    if (state.goTo && state.job && state.job.jobID === state.goTo.jobID) {
      const question = state.waiting.get(state.goTo.jobID);
      state.goTo = null;
      if (question) showMessage('warning', question);
    }
    document.body.dataset.ready = 'yes';
  }

  // The jobs and groups.
  function readJobs() {
    const jobs = gate({ m: 'GetJobs' });
    state.jobs = Array.isArray(jobs) ? jobs : [];
    const active = gate({ m: 'GetActiveJob' });
    state.active = active && active.jobID ? active.jobID : null;
    const groups = gate({ m: 'GetJobGroupsInfo', fields: 'collapsed,status,jobIDs' });
    state.groups = Array.isArray(groups) ? groups : [];
    readQuestions();
    if (!state.job || state.job.jobID !== state.active) openSelectedJob();
  }

  // The questions the jobs' runs wait for. A question that starts waiting
  // brings the window forward, as far as the browser lets a page.
  function readQuestions() {
    const before = state.waiting;
    state.waiting = new Map();
    for (const job of state.jobs) {
      let question = null;
      try { question = external.Method1('M_GetWaitingQuestion', job.jobID); } catch (error) { question = null; }
      if (question) state.waiting.set(job.jobID, question);
    }
    if ([...state.waiting.keys()].some(function (jobID) { return !before.has(jobID); })) window.__quelvarRaise();
    soon('question');
  }

  // The banner names the first question that waits and takes the user to it.
  function drawQuestion() {
    const banner = document.getElementById('question-banner');
    const [jobID, question] = state.waiting.entries().next().value || [null, null];
    banner.hidden = !question;
    banner.dataset.jobId = jobID || '';
    if (!question) return;
    const job = jobNamed(jobID);
    let text = '';
    try { text = String(question.Method0('M_GetMessageText') ?? ''); } catch (error) { text = ''; }
    banner.querySelector('.question-text').textContent =
      waitingWord + (job && state.jobs.length > 1 ? ' (' + job.name + ')' : '') + ': ' + text;
  }

  function answerQuestion() {
    const jobID = document.getElementById('question-banner').dataset.jobId;
    if (!jobID) return;
    if (jobID !== state.active) {
      selectJob(jobID);
      state.goTo = { tab: 'warning', jobID: jobID };
      return;
    }
    const question = state.waiting.get(jobID);
    if (question) showMessage('warning', question);
  }

  function jobNamed(jobID) {
    return state.jobs.find(function (job) { return job.jobID === jobID; }) || null;
  }

  function jobItem(job) {
    const item = element('li', null, job.jobID === state.active ? 'job selected' : 'job');
    item.dataset.jobId = job.jobID;
    item.dataset.status = job.status;
    const waiting = state.waiting.has(job.jobID);
    if (waiting) item.classList.add('waiting');
    item.append(element('span', job.name, 'name'),
      element('span', waiting ? waitingWord : statusWords[job.status] || '', 'status'));
    item.addEventListener('click', function () { selectJob(job.jobID); });
    return item;
  }

  function drawJobs() {
    const list = document.getElementById('jobs');
    list.replaceChildren(...state.jobs.map(jobItem));
    const groups = document.getElementById('groups');
    groups.replaceChildren();
    for (const group of state.groups) {
      const item = element('li', null, group.collapsed ? 'group collapsed' : 'group');
      const toggle = button(group.collapsed ? '+' : '-', 'toggle', function () {
        gate({ m: 'SetJobGroupCollapse', groupID: group.groupID, collapsed: !group.collapsed });
        soon('jobs');
      });
      item.append(toggle, element('span', group.groupID, 'name'));
      if (!group.collapsed) {
        const members = element('ul', null, 'members');
        for (const id of group.jobIDs || []) {
          const job = jobNamed(id);
          if (job) members.append(jobItem(job));
        }
        item.append(members);
      }
      groups.append(item);
    }
  }

  function selectJob(jobID) {
    if (!jobNamed(jobID)) return;
    gate({ m: 'SetActiveJob', jobID: jobID });
    soon('jobs');
  }

  // The selected job as the window has it, with its folders' trees and its
  // message views.
  function openSelectedJob() {
    state.job = null;
    // What a find window found is of the job selected before.
    document.getElementById('found').hidden = true;
    const proxy = external.Method0('M_GetSelectedAssoc');
    if (!proxy || !state.active) return;
    const job = { jobID: state.active, objID: proxy.objID(), proxy: proxy, folders: [], views: {}, viewIDs: {} };
    const superTrees = proxy.GetObjM('m_SuperTreesPtr');
    for (let folder = superTrees ? superTrees.GetFirst() : null; folder; folder = superTrees.GetNext(folder)) {
      const tree = folder.GetFirst();
      // The folder itself, as the members that take a folder want it.
      job.folders.push({ tree: tree ? tree.objID() : null, superTree: folder });
    }
    for (const tab of tabs) {
      try {
        job.views[tab] = external.CreateUserMessageCollection(job.objID, tab);
        job.viewIDs[tab] = job.views[tab].objID();
      } catch (error) {
        job.views[tab] = null;
      }
    }
    state.job = job;
    // The window hears this job's progress from now on.
    external.Method1('M_SelectAssoc', job.objID);
    showTab(state.shown);
  }

  // The selected job's folders.
  function drawSelected() {
    const job = jobNamed(state.active);
    document.getElementById('job-name').textContent = job ? job.name : '';
    const body = document.querySelector('#folders tbody');
    body.replaceChildren();
    const trees = (state.job && state.job.folders) || [];
    ((job && job.folders) || []).forEach(function (folder, index) {
      const tree = trees[index] ? trees[index].tree : null;
      const row = element('tr');
      row.dataset.tree = tree || '';
      const sizes = function (method) {
        if (!tree) return '';
        try { return external.Method1ID(method, tree) || ''; } catch (error) { return ''; }
      };
      row.append(element('td', deviceWords[folder.deviceID] ?? 'Storage', 'kind'),
        element('td', folder.url, 'address'),
        element('td', sizes('M_GetDeletedDataInfo'), 'deleted'),
        element('td', sizes('M_GetChangedDataInfo'), 'changed'));
      const actions = element('td', null, 'actions');
      if (tree) {
        actions.append(button('Browse', 'browse', function () { later('M_BrowseButtonPressedForTree', tree); }));
        // Only a local folder opens in the file manager.
        if (folder.deviceID === localDevice)
          actions.append(button('Open', 'open', function () { later('M_OpenButtonPressedForTree', tree); }));
        actions.append(button('Location', 'location', function () { window.openWizardPanel(tree); }));
      }
      row.append(actions);
      body.append(row);
    });
  }

  // The page does not wait in the call, so it can draw the dialog.
  function later(method, id) {
    quelvarWithoutWaiting(external, 'Method1ID', method, id)
      .catch(function () { /* the program showed the error */ })
      .then(function () { soon('jobs'); });
  }

  function drawRunButtons() {
    const proxy = state.job ? state.job.proxy : null;
    const allowed = function (status) {
      try { return Boolean(proxy && status.call(proxy)); } catch (error) { return false; }
    };
    document.getElementById('analyse').disabled = !allowed(function () { return this.StatusAnalyze(); });
    document.getElementById('synchronise').disabled = !allowed(function () { return this.StatusSynchronize(); });
    document.getElementById('stop').disabled = !allowed(function () { return this.StatusStop(); });
  }

  // The bar, what the run does, and while it copies the time left and the
  // rate once the program can tell them.
  function showProgress(progressState, percent) {
    const bar = document.getElementById('progress');
    bar.value = Math.max(0, Math.min(100, Number(percent) || 0));
    bar.dataset.state = progressState;
    const waiting = state.active && state.waiting.has(state.active) && Number(progressState) !== 0;
    document.getElementById('progress-state').textContent =
      waiting ? waitingWord : progressWords[progressState] || '';
    let left = null;
    if (Number(progressState) === 3) {
      try { left = external.Method0('M_GetProgressExpectedTime'); } catch (error) { left = null; }
    }
    document.getElementById('progress-time').textContent = left ? String(left) : '';
  }

  function drawProgress() {
    const progressState = Number(external.Method0('M_GetProgressState')) || 0;
    const percent = external.Method0('M_GetProgressPercent');
    showProgress(progressState, percent);
  }

  function runCommand(member) {
    const proxy = state.job ? state.job.proxy : null;
    if (!proxy) return;
    // A run may ask a question: the call must not hold the page.
    setTimeout(function () {
      try { proxy[member](); } catch (error) { /* the program showed the error */ }
      soon('jobs');
    }, 0);
  }

  // The message tabs of the selected job.
  function view(tab) { return state.job ? state.job.views[tab] : null; }

  function viewOfId(viewID) {
    if (!state.job) return null;
    for (const tab of tabs) {
      if (state.job.viewIDs[tab] === viewID) return tab;
    }
    return null;
  }

  function showTab(tab) {
    state.shown = tab;
    const shown = view(tab);
    if (shown) {
      try { shown.Method1('M_SetCollectionState', 1); } catch (error) { /* drawn closed */ }
    }
    soon('tabs');
    soon('messages');
  }

  function drawTabs() {
    const bar = document.getElementById('tabs');
    bar.replaceChildren();
    for (const tab of tabs) {
      const shown = view(tab);
      let count = 0;
      try { count = shown ? shown.length() : 0; } catch (error) { count = 0; }
      const item = button(null, tab === state.shown ? 'tab shown' : 'tab', function () { showTab(tab); });
      item.dataset.tab = tab;
      item.append(element('span', tabCaptions[tab], 'caption'), element('span', count, 'count'));
      bar.append(item);
    }
  }

  // The message's ID when the program told it: not asked again.
  function messageRow(message, messageID) {
    const row = element('tr', null, 'message');
    row.dataset.id = messageID === undefined ? message.objID() : messageID;
    // The view the row is shown in: an item's menu acts on it.
    row.dataset.view = (state.job && state.job.viewIDs[state.shown]) || '';
    const severity = Number(message.Method0('M_GetSeverity')) || 0;
    row.dataset.severity = severity >= 7000 ? 'err' : severity >= 5000 ? 'warn' : 'info';
    // The message's item, read once for its name and its icon.
    const item = message.GetObjM('m_SolutionWPtr');
    const icon = element('td', null, 'icon');
    const image = fileImage(item);
    if (image) {
      const picture = element('img');
      picture.alt = '';
      picture.src = image;
      icon.append(picture);
    }
    const text = element('td', messageText(message, item), 'text');
    const answers = element('td', null, 'buttons');
    const buttons = message.Method0('M_GetButtons');
    for (let entry = buttons ? buttons.GetFirst() : null; entry; entry = buttons.GetNext(entry)) {
      const made = answerButton(entry, message);
      if (made) answers.append(made);
    }
    row.append(icon, text, answers);
    return row;
  }

  // A button the program handles, or a link to a page function of this
  // page; a link to a function the page lacks is not shown.
  function answerButton(entry, message) {
    if (Number(entry.Method0('M_GetType')) === 3) {
      const link = pageLinks[String(entry.Method0('M_GetInternalMethod') ?? '')];
      return link ? button(entry.ToString(), 'answer link', function () { link(message); }) : null;
    }
    const id = entry.objID();
    return button(entry.ToString(), 'answer', function () {
      // An answer may go on with a run that asks again: the page does not wait.
      setTimeout(function () {
        try { external.Method1ID('M_ButtonPressed', id); } catch (error) { /* shown by the program */ }
      }, 0);
    });
  }

  // The page functions a message's link buttons name.
  const pageLinks = {
    // What went wrong, where and why, as the message's error tells it.
    OnErrorDetailsFunc: function (message) {
      const dialog = document.getElementById('message-details');
      const list = dialog.querySelector('dl');
      list.replaceChildren();
      for (const [caption, member] of [['Message', 'M_GetMessageText'], ['Description', 'M_GetMessageDesc'],
        ['Error', 'M_GetErrorDesc'], ['System error', 'M_GetSystemErrorDesc'], ['Source', 'M_GetSrcItemDesc'],
        ['Destination', 'M_GetDstItemDesc'], ['Error group', 'M_GetGroupDesc'], ['Where', 'M_GetCtxDesc']]) {
        let value = null;
        try { value = message.Method0(member); } catch (error) { value = null; }
        if (value === null || value === undefined || String(value) === '') continue;
        list.append(element('dt', caption), element('dd', value));
      }
      dialog.showModal();
    },
  };

  // A message with a text of its own (a question, an error) says it; an
  // item's entry is its file's name.
  function messageText(message, item) {
    const own = message.Method0('M_GetMessageText');
    if (own) return own;
    let name = null;
    try { name = item ? item.Method0('M_ToFilename') : null; } catch (error) { name = null; }
    return name || '';
  }

  // The icon of the item's file type in the job's first folder: the page
  // host serves the images made for the types beside the skin's files.
  function fileImage(item) {
    const folder = state.job && state.job.folders[0] ? state.job.folders[0].superTree : null;
    // The item's name comes from its copy in the first folder.
    if (!item || !folder) return null;
    let path = null;
    try { path = external.Method2('M_GetAssociationFileImage', item, folder); } catch (error) { path = null; }
    if (typeof path !== 'string' || !path) return null;
    return encodeURIComponent(path.replace(/^.*\//, ''));
  }

  function drawMessages() {
    const body = document.querySelector('#messages tbody');
    body.replaceChildren();
    const shown = view(state.shown);
    const pager = document.getElementById('pager-text');
    if (!shown) {
      pager.textContent = '';
      return;
    }
    let first = null;
    try { first = shown.Method0('M_GetFirstVisibleMessage'); } catch (error) { first = null; }
    let rows = 0;
    for (let message = first; message && rows < state.perPage;
      message = shown.Method1('M_GetNextVisibleMessage', message)) {
      body.append(messageRow(message));
      ++rows;
    }
    drawPager(rows);
    markShownRow();
  }

  function drawPager(rows) {
    const shown = view(state.shown);
    const count = shown ? Number(shown.length()) || 0 : 0;
    const start = shown ? Number(shown.Method0('M_GetFirstVisibleMessageIndex')) || 0 : 0;
    document.getElementById('pager-text').textContent =
      count === 0 ? 'No messages' : (start + 1) + '–' + (start + rows) + ' of ' + count;
    document.getElementById('previous-page').disabled = start === 0;
    document.getElementById('next-page').disabled = start + rows >= count;
  }

  function turnPage(step) {
    const shown = view(state.shown);
    if (!shown) return;
    const start = Number(shown.Method0('M_GetFirstVisibleMessageIndex')) || 0;
    const count = Number(shown.length()) || 0;
    const next = Math.max(0, Math.min(start + step * state.perPage, Math.max(0, count - 1)));
    shown.Method1('M_SetFirstVisibleMessageByIndex', next);
    soon('messages');
  }

  // A row the window placed: at its position on the page, the page keeping
  // its length.
  function addRow(viewID, messageID, position) {
    if (viewOfId(viewID) !== state.shown) return soon('tabs');
    const message = external.ObjByID(messageID);
    const body = document.querySelector('#messages tbody');
    if (!message) return;
    const row = messageRow(message, messageID);
    const at = Number(position);
    if (at >= 0 && at < body.children.length) body.insertBefore(row, body.children[at]);
    else body.append(row);
    while (body.children.length > state.perPage) body.lastElementChild.remove();
    // Rows that come together count once.
    soon('pager');
  }

  // Shows the message in the tab, on its page, marked and in sight, its first
  // answer taking the focus.
  function showMessage(tab, message) {
    if (tab !== state.shown) showTab(tab);
    const shown = view(tab);
    if (!shown || !message) return;
    const messageID = message.objID();
    let index = -1;
    try { index = Number(shown.Method1('M_GetMessageIndexByID', messageID)); } catch (error) { index = -1; }
    if (!(index >= 0)) return;
    shown.Method1('M_SetFirstVisibleMessageByIndex', index - index % state.perPage);
    state.marked = String(messageID);
    soon('messages');
  }

  // The row showMessage asked for, once its page is drawn.
  function markShownRow() {
    if (state.marked === null) return;
    const row = rowOf(state.job ? state.job.viewIDs[state.shown] : null, state.marked);
    state.marked = null;
    if (!row) return;
    row.classList.add('shown-item');
    row.scrollIntoView({ block: 'center' });
    const first = row.querySelector('button.answer');
    if (first) first.focus();
  }

  function rowOf(viewID, messageID) {
    if (viewOfId(viewID) !== state.shown) return null;
    return document.querySelector('#messages tbody tr[data-id="' + CSS.escape(String(messageID)) + '"]');
  }

  // The event log pane.
  function drawEventLog() {
    const pane = document.getElementById('event-log');
    pane.hidden = option('ShowEventsInProfile') === 0;
    if (pane.hidden) return;
    const entries = gate({ m: 'GetEventLogMsgs' });
    const list = document.getElementById('event-log-entries');
    list.replaceChildren();
    for (const entry of Array.isArray(entries) ? entries : []) list.append(logEntry(entry));
    pane.scrollTop = pane.scrollHeight;
  }

  // The pane follows the newest entry, unless the user scrolled up to read.
  function appendLogEntry(entry) {
    const pane = document.getElementById('event-log');
    if (pane.hidden) return;
    const following = pane.scrollHeight - pane.scrollTop - pane.clientHeight < 24;
    document.getElementById('event-log-entries').append(logEntry(entry));
    if (following) pane.scrollTop = pane.scrollHeight;
  }

  function logEntry(entry) {
    const item = element('li', null, 'entry ' + entry.severity);
    item.append(element('span', entry.time, 'time'), element('span', entry.msg, 'msg'));
    return item;
  }

  const events = {
    ExtOnProfileChanged: function () { soon('profile'); },
    ExtOnAssocChanged: function () { soon('jobs'); },
    ExtOnStatusAttributeChanged: function () { soon('jobs'); soon('buttons'); soon('progress'); },
    OnNewJobCreated: function () { soon('jobs'); },
    OnActiveJobChanged: function () { soon('jobs'); soon('selected'); },
    OnJobDeleted: function () { soon('jobs'); },
    OnJobsReordered: function () { soon('jobs'); },
    OnJobRenamed: function () { soon('jobs'); },
    OnJobGroupStatusChanged: function () { soon('groups'); },
    OnAddEventLogMsg: appendLogEntry,
    OnRemoveEventLogMsg: function () { soon('log'); },
    ExtChangeBannerState: function () { document.getElementById('banner').hidden = true; },
    ExtOnEventLogChanged: function (event) {
      document.getElementById('event-log').hidden = !Number(event.status);
      soon('log');
    },
  };

  window.ClientGate = function (text) {
    if (text === undefined) return JSON.stringify({ ver: '2.0' });
    let event;
    try { event = JSON.parse(String(text)); } catch (error) { return undefined; }
    if (event && Object.hasOwn(events, event.m)) events[event.m](event);
    return undefined;
  };

  // The direct calls. They come while the program works, often inside a
  // call of the page: each notes what to draw.
  window.ExtActiveAssociationStopped = function () { soon('jobs'); soon('buttons'); soon('progress'); };
  window.ExtPauseStatusChanged = function () { soon('progress'); };
  window.ExtAddNewMsg = function (viewID, messageID, position) {
    setTimeout(function () { addRow(viewID, messageID, position); }, 0);
  };
  window.ExtRemoveMsg = function (viewID, messageID) {
    const row = rowOf(viewID, messageID);
    if (row) row.remove();
  };
  window.ExtChangeMsg = function (viewID, messageID) {
    setTimeout(function () {
      const row = rowOf(viewID, messageID);
      const message = row ? external.ObjByID(messageID) : null;
      if (row && message) row.replaceWith(messageRow(message, messageID));
    }, 0);
  };
  window.ExtSelectMsg = function (viewID, messageID) {
    const row = rowOf(viewID, messageID);
    if (row) row.classList.toggle('selected');
  };
  window.ExtUpdateAfterRemove = function (viewID) { if (viewOfId(viewID) === state.shown) soon('messages'); };
  window.ExtCountersRefresh = function (viewID, count) {
    const tab = viewOfId(viewID);
    const counter = tab ? document.querySelector('#tabs [data-tab="' + tab + '"] .count') : null;
    if (counter) counter.textContent = String(count);
    // Messages that left at once (a new run began) take their rows along.
    if (tab === state.shown && Number(count) < document.querySelectorAll('#messages tbody tr').length)
      soon('messages');
  };
  window.ExtRedrawCollection = function (viewID) { if (viewOfId(viewID) === state.shown) soon('messages'); };
  window.ExtShowCollection = function () { soon('messages'); };
  // A message's "Show the item": the item's own row in the All tab.
  window.ExtLinkToCollectionMsg = function (tab, itemID) {
    setTimeout(function () {
      const all = view('all');
      let message = null;
      try { message = all ? all.Method1('M_GetItemBySolutionID', String(itemID)) : null; } catch (error) { message = null; }
      if (message) showMessage('all', message);
      else showTab('all');
    }, 0);
  };
  window.ExtUpdateProgressBar = function (jobObjID, progressState, percent) {
    if (state.job && state.job.objID === jobObjID) showProgress(progressState, percent);
  };
  window.ExtRedrawTreeView = function () { soon('selected'); };
  window.ExtAskNewAssocName = function () { setTimeout(renameJob, 0); };

  function renameJob() {
    const job = jobNamed(state.active);
    if (!job) return;
    const name = window.prompt('Job name', job.name);
    if (name) gate({ m: 'RenameJob', jobID: job.jobID, newJobName: name });
    soon('jobs');
  }

  function moveJob(step) {
    const index = state.jobs.findIndex(function (job) { return job.jobID === state.active; });
    if (index < 0) return;
    const target = index + step;
    if (target < 0 || target >= state.jobs.length) return;
    // Before the job now at the target place, or last.
    const before = step < 0 ? state.jobs[target] : state.jobs[target + 1];
    gate({ m: 'ReorderJob', jobID: state.active, jobIDBefore: before ? before.jobID : '' });
    soon('jobs');
  }

  // The window's status bar: the program sends its text as it changes.
  window.__quelvarStatusText = function (text) {
    document.getElementById('status-bar').textContent = text === undefined || text === null ? '' : String(text);
  };

  function drawBanner() {
    document.getElementById('banner').hidden = option('ShowBanner') === 0;
  }

  document.addEventListener('DOMContentLoaded', function () {
    state.perPage = option('ItemsPerPage') || 50;
    const click = function (id, onClick) { document.getElementById(id).addEventListener('click', onClick); };
    click('new-job', function () {
      external.Method0('M_CreateNewJob');
      soon('jobs');
    });
    click('rename-job', renameJob);
    click('delete-job', function () {
      if (state.active) gate({ m: 'DeleteJob', jobID: state.active });
      soon('jobs');
    });
    click('job-up', function () { moveJob(-1); });
    click('job-down', function () { moveJob(1); });
    click('analyse', function () { runCommand('CommandAnalyze'); });
    click('synchronise', function () { runCommand('CommandSynchronize'); });
    click('stop', function () { runCommand('CommandStop'); });
    click('previous-page', function () { turnPage(-1); });
    click('next-page', function () { turnPage(1); });
    click('banner-close', function () { external.Method1('M_SetBannerState', 0); });
    click('question-answer', answerQuestion);
    document.querySelector('#message-details .close').addEventListener('click', function () {
      document.getElementById('message-details').close();
    });
    drawBanner();
    draw(new Set(['profile']));
  });
})();
