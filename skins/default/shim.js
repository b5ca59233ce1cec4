// The page's side of the program. window.external calls the program's
// members synchronously; while a member runs, the program may call a global
// function of this page, which arrives as the member call's answer: it is
// run, its answer sent, and the wait goes on. Calls of an idle page arrive
// through the "events" request the page keeps open, and their answers go
// aside while the page listens on. Every answer names its call's number.
(function () {
  'use strict';

  const base = location.pathname.replace(/[^/]*$/, '');
  // The window's key, which every request to the program carries: the
  // program hands it to this tab alone, in the fragment of the address it
  // opens (no browser sends a fragment to a server), and the tab keeps it for
  // the window's later pages and reloads. The cookie the browser sends to
  // every port of this address does not let a call in without it.
  const keyName = 'quelvar-key ' + base;
  const handed = /^#k=([0-9A-F]{64})$/.exec(location.hash);
  if (handed) {
    sessionStorage.setItem(keyName, handed[1]);
    history.replaceState(history.state, '', location.pathname + location.search);
  }
  const keyHeaders = { 'Content-Type': 'application/json', 'X-Quelvar-Key': sessionStorage.getItem(keyName) || '' };
  const externalId = Symbol('external');
  const released = [];
  let releaseTimer = null;

  // A proxy the page no longer holds lets its object go.
  const registry = new FinalizationRegistry(function (id) {
    released.push(id);
    if (releaseTimer === null) {
      releaseTimer = setTimeout(function () {
        releaseTimer = null;
        post('release', { ids: released.splice(0) });
      }, 1000);
    }
  });

  function post(verb, body) {
    const text = JSON.stringify(body);
    return fetch(base + verb, {
      method: 'POST',
      body: text,
      headers: keyHeaders,
      // Not marked to outlive the page: in a long run's stream of calls the
      // browser at times never delivered an answer so marked, and the program
      // waited for it for good. The request the page listens in ends with the
      // page, so the program hears the hang-up.
    });
  }

  // Each call's time both ways, while a measurement asks for them: a
  // request the page sends the program (a member, or the answer to one of
  // the program's calls) and a page function the program calls. `at` is
  // when it began, in milliseconds since 1970, to set beside the program's
  // own clock.
  const times = { recording: false, toProgram: [], toPage: [] };
  function timed(list, name, work) {
    if (!times.recording) return work();
    const started = performance.now();
    try {
      return work();
    } finally {
      list.push({ name: name, ms: performance.now() - started, at: performance.timeOrigin + started });
    }
  }
  async function timedLater(list, name, work) {
    if (!times.recording) return work();
    const started = performance.now();
    try {
      return await work();
    } finally {
      list.push({ name: name, ms: performance.now() - started, at: performance.timeOrigin + started });
    }
  }
  function callName(body) { return 'member' in body ? body.member : 'answer'; }

  function send(body) {
    return timed(times.toProgram, callName(body), function () { return sendNow(body); });
  }

  function sendNow(body) {
    const request = new XMLHttpRequest();
    request.open('POST', base + 'call', false);
    for (const name of Object.keys(keyHeaders)) request.setRequestHeader(name, keyHeaders[name]);
    request.send(JSON.stringify(body));
    if (request.status !== 200) throw new Error('The program refused the call (' + request.status + ')');
    return JSON.parse(request.responseText);
  }

  function toProgram(value) {
    if (value === undefined || value === null) return null;
    const kind = typeof value;
    if (kind === 'number' || kind === 'boolean' || kind === 'string') return value;
    if (kind === 'object' && value[externalId]) return { external: value[externalId] };
    // The page's own objects and arrays have no counterpart in the program.
    return { plain: true };
  }

  function fromProgram(value) {
    if (value !== null && typeof value === 'object' && 'external' in value) return proxy(value.external);
    return value;
  }

  function proxy(id) {
    const made = new Proxy({}, {
      get: function (target, name) {
        if (name === externalId) return id;
        if (typeof name !== 'string' || name === 'then' || name === 'toJSON') return undefined;
        return function () { return callMember(id, name, Array.from(arguments)); };
      },
    });
    if (id) registry.register(made, id);
    return made;
  }

  // "file:line" of the first place of the stack that names a file.
  function sourceOf(error) {
    const match = String((error && error.stack) || '').match(/\/([^/\s()]+):(\d+):\d+/);
    return match ? match[1] + ':' + match[2] : '';
  }

  function answerOf(result) {
    return result === undefined ? {} : { result: toProgram(result) };
  }

  function threwAnswer(error) {
    return { threw: { source: sourceOf(error), message: String(error) } };
  }

  // Inside a member call the page only waits; a function that would wait
  // for the user (it answers with a promise) cannot answer there.
  function runPageFunction(name, args) {
    return timed(times.toPage, name, function () { return runPageFunctionNow(name, args); });
  }

  function runPageFunctionNow(name, args) {
    const target = window[name];
    if (typeof target !== 'function') return { missing: true };
    try {
      const result = target.apply(window, (args || []).map(fromProgram));
      if (result && typeof result.then === 'function') {
        return threwAnswer(new Error(name + ' cannot wait inside a call'));
      }
      return answerOf(result);
    } catch (error) {
      return threwAnswer(error);
    }
  }

  // The program's notifications, which come before whatever else a reply
  // brings, in their order: the program does not wait for them, and hears
  // only how one failed.
  function runNotes(reply) {
    if (!Array.isArray(reply.notes)) return;
    for (const note of reply.notes) {
      const failed = function (answer) { post('answer', { note: note.call, answer: answer }).catch(function () {}); };
      const answer = timed(times.toPage, note.call, function () { return runNote(note, failed); });
      if ('missing' in answer || 'threw' in answer) failed(answer);
    }
  }

  function runNote(note, failed) {
    const target = window[note.call];
    if (typeof target !== 'function') return { missing: true };
    try {
      const result = target.apply(window, (note.args || []).map(fromProgram));
      if (result && typeof result.then === 'function') {
        result.then(null, function (error) { failed(threwAnswer(error)); });
      }
      return {};
    } catch (error) {
      return threwAnswer(error);
    }
  }

  // An idle page may wait for the user before it answers.
  function runPageFunctionLater(name, args) {
    return timedLater(times.toPage, name, function () { return runPageFunctionWhenIdle(name, args); });
  }

  async function runPageFunctionWhenIdle(name, args) {
    const target = window[name];
    if (typeof target !== 'function') return { missing: true };
    try {
      return answerOf(await target.apply(window, (args || []).map(fromProgram)));
    } catch (error) {
      return threwAnswer(error);
    }
  }

  // Runs the program's calls of page functions until the reply is the
  // result of the member itself.
  // The program's refusal of a call, thrown in the page as an exception.
  function failureOf(reply) {
    const error = new Error(reply.message || 'The call failed');
    error.number = reply.error;
    return error;
  }

  function settle(reply) {
    for (;;) {
      runNotes(reply);
      if ('call' in reply) {
        reply = send({ answer: runPageFunction(reply.call, reply.args), id: reply.id });
        continue;
      }
      if ('error' in reply) throw failureOf(reply);
      return fromProgram(reply.result);
    }
  }

  let blocking = 0;  // member calls the page waits in

  function callMember(object, member, args) {
    const body = { member: member, args: args.map(toProgram) };
    if (object) body.object = object;
    ++blocking;
    try {
      return settle(send(body));
    } finally {
      --blocking;
    }
  }

  // A member that may show a dialog: the page does not wait in it, so it
  // draws the dialog and hears the user meanwhile. The program's calls ride
  // back as this request's answers, as they do for a member the page waits in.
  function sendLater(body) {
    return timedLater(times.toProgram, callName(body), function () { return sendWithoutWaiting(body); });
  }

  async function sendWithoutWaiting(body) {
    const response = await fetch(base + 'call', {
      method: 'POST',
      body: JSON.stringify(body),
      headers: keyHeaders,
    });
    if (response.status !== 200) throw new Error('The program refused the call (' + response.status + ')');
    return response.json();
  }

  async function callMemberLater(object, member, args) {
    const body = { member: member, args: args.map(toProgram) };
    if (object) body.object = object;
    let reply = await sendLater(body);
    for (;;) {
      runNotes(reply);
      if ('call' in reply) {
        reply = await sendLater({ answer: await runPageFunctionLater(reply.call, reply.args), id: reply.id });
        continue;
      }
      if ('error' in reply) throw failureOf(reply);
      return fromProgram(reply.result);
    }
  }

  // A call of the idle page may wait for the user, and the program may call
  // again meanwhile: the page listens again before it runs the call.
  function listen() {
    post('events', {}).then(function (response) {
      if (!response.ok) return null;
      return response.json();
    }).then(function (reply) {
      if (reply === null) return;
      listen();
      runNotes(reply);
      if (!('call' in reply)) return;
      runPageFunctionLater(reply.call, reply.args).then(function (answer) {
        return post('answer', { answer: answer, id: reply.id });
      }).catch(function () {
        // The program has ended or the page is going.
      });
    }, function () {
      // The program has ended or the page is going.
    });
  }

  // The page's split panes: the element of class "quelvar-split" holds the
  // two panes, which the bar between them sizes. The position is the bar's
  // distance from the element's left (columns) or top (rows) edge.
  const splitter = {
    element: null,
    columns: false,
    position: 0,
    show: function (orientation, position) {
      const element = document.querySelector('.quelvar-split');
      const panes = element ? Array.from(element.children).filter(function (child) {
        return !child.classList.contains('quelvar-split-bar');
      }) : [];
      const self = this;
      self.element = null;
      if (panes.length !== 2) return 0;
      self.element = element;
      self.columns = orientation === 1;
      element.classList.toggle('columns', self.columns);
      let bar = element.querySelector(':scope > .quelvar-split-bar');
      if (!bar) {
        bar = document.createElement('div');
        bar.className = 'quelvar-split-bar';
        element.insertBefore(bar, panes[1]);
        bar.addEventListener('pointerdown', function (event) {
          bar.setPointerCapture(event.pointerId);
          event.preventDefault();
        });
        bar.addEventListener('pointermove', function (event) {
          if (!bar.hasPointerCapture(event.pointerId)) return;
          const edges = element.getBoundingClientRect();
          self.place(self.columns ? event.clientX - edges.left : event.clientY - edges.top);
        });
      }
      for (const pane of panes) pane.classList.add('quelvar-pane');
      self.place(position);
      return 1;
    },
    place: function (position) {
      this.position = Math.max(0, Math.round(Number(position) || 0));
      const tracks = this.position + 'px 5px 1fr';
      this.element.style.gridTemplateColumns = this.columns ? tracks : '';
      this.element.style.gridTemplateRows = this.columns ? '' : tracks;
    },
  };

  // Where the browser window is, so that the program reopens it there, and
  // where the bar of its panes was left.
  function placement() {
    const report = { x: window.screenX, y: window.screenY, w: window.outerWidth, h: window.outerHeight };
    if (splitter.element) report.splitter = splitter.position;
    return report;
  }

  // The folder picker: the program lists the folder shown; a click on a
  // folder answers with the folder to show next, OK with the choice.
  const picker = {
    dialog: null,
    show: function (path, entries, includeFiles, name) {
      const self = this;
      if (!self.dialog) self.build();
      const dialog = self.dialog;
      dialog.path.value = path;
      self.showName(name);
      dialog.list.replaceChildren();
      let selected = null;
      const parent = path.replace(/\/[^/]*\/?$/, '') || '/';
      return new Promise(function (resolve) {
        const finish = function (answer) {
          dialog.onanswer = null;
          if (!('open' in answer)) dialog.element.close();
          resolve(JSON.stringify(answer));
        };
        dialog.onanswer = finish;
        const join = function (name) { return (path.endsWith('/') ? path : path + '/') + name; };
        const row = function (text, kind, onOpen) {
          const item = document.createElement('li');
          item.textContent = text;
          item.className = kind;
          item.tabIndex = 0;
          item.addEventListener('click', function () {
            if (selected) selected.classList.remove('selected');
            selected = item;
            item.classList.add('selected');
            if (!onOpen && dialog.naming) dialog.name.value = text;
            else dialog.path.value = onOpen ? onOpen : join(text);
          });
          if (onOpen) item.addEventListener('dblclick', function () { finish({ open: onOpen }); });
          dialog.list.appendChild(item);
        };
        if (path !== '/') row('..', 'folder up', parent);
        for (const entry of entries) {
          if (entry.folder) row(entry.name, 'folder', join(entry.name));
          else if (includeFiles) row(entry.name, 'file', null);
        }
        if (!dialog.element.open) dialog.element.showModal();
      });
    },
    // A file name dialog also has a name field: the path then shows the
    // folder, and OK chooses the name in it.
    showName: function (name) {
      const dialog = this.dialog;
      dialog.naming = typeof name === 'string';
      dialog.name.hidden = !dialog.naming;
      if (dialog.naming) dialog.name.value = name;
    },
    chosen: function () {
      const dialog = this.dialog;
      if (!dialog.naming) return dialog.path.value;
      const folder = dialog.path.value;
      return (folder.endsWith('/') ? folder : folder + '/') + dialog.name.value;
    },
    build: function () {
      const element = document.createElement('dialog');
      element.className = 'quelvar-picker';
      const list = document.createElement('ul');
      const path = document.createElement('input');
      path.type = 'text';
      path.className = 'path';
      const buttons = document.createElement('div');
      buttons.className = 'buttons';
      const button = function (text, onClick) {
        const made = document.createElement('button');
        made.type = 'button';
        made.textContent = text;
        made.addEventListener('click', onClick);
        buttons.appendChild(made);
        return made;
      };
      const name = document.createElement('input');
      name.type = 'text';
      name.className = 'name';
      name.hidden = true;
      const dialog = { element: element, list: list, path: path, name: name, naming: false, onanswer: null };
      const self = this;
      const answer = function (value) { if (dialog.onanswer) dialog.onanswer(value); };
      button('Open', function () { answer({ open: path.value }); }).className = 'open';
      button('OK', function () { answer({ choose: self.chosen() }); }).className = 'ok';
      button('Cancel', function () { answer({}); }).className = 'cancel';
      path.addEventListener('keydown', function (event) {
        if (event.key === 'Enter') answer({ open: path.value });
      });
      element.addEventListener('cancel', function (event) {
        event.preventDefault();
        answer({});
      });
      name.addEventListener('keydown', function (event) {
        if (event.key === 'Enter') answer({ choose: self.chosen() });
      });
      element.append(list, path, name, buttons);
      document.body.appendChild(element);
      this.dialog = dialog;
    },
  };

  // The program's named clipboard formats on the system clipboard, as web
  // custom formats: "web application/x-" and the name in lower case. What
  // the system clipboard holds under such a format when the page gains
  // focus goes to the program, so that another instance's copy is pasted.
  const clipboardFormats = {
    prefix: 'web application/x-',
    write: function (format, data) {
      const bytes = Uint8Array.from(atob(String(data)), function (c) { return c.charCodeAt(0); });
      const type = 'application/x-' + String(format).toLowerCase();
      const item = new ClipboardItem({ ['web ' + type]: new Blob([bytes], { type: type }) });
      return navigator.clipboard.write([item]).then(function () { return 1; }, function () { return 0; });
    },
    report: async function () {
      let items;
      try {
        // Only with the user's leave given before: a focus never asks for it.
        const leave = await navigator.permissions.query({ name: 'clipboard-read' });
        if (leave.state !== 'granted') return;
        items = await navigator.clipboard.read();
      } catch (error) {
        return;  // no clipboard, or no leave to read it
      }
      for (const item of items) {
        for (const type of item.types) {
          if (!type.startsWith(this.prefix)) continue;
          const bytes = new Uint8Array(await (await item.getType(type)).arrayBuffer());
          let binary = '';
          for (const byte of bytes) binary += String.fromCharCode(byte);
          await post('clipboard', { format: type.slice(this.prefix.length), data: btoa(binary) });
          return;
        }
      }
    },
  };
  window.addEventListener('focus', function () {
    clipboardFormats.report().catch(function () {});
  });

  // The program's dialogs, drawn from its model: controls by id in the
  // model's order, a status line. What the user does goes to the program
  // with what the edits hold, the list's selection and the focus; the
  // program answers with the next model. Names are drawn as text.
  const dialogs = {
    shown: new Map(),
    draw: function (model) {
      let dialog = this.shown.get(model.dialog);
      if (!dialog) dialog = this.build(model.dialog);
      dialog.title.textContent = String(model.caption);
      for (const control of model.controls) {
        let made = dialog.controls.get(control.id);
        if (!made) {
          made = this.control(dialog, control);
          dialog.controls.set(control.id, made);
          dialog.body.appendChild(made);
        }
        this.update(dialog, made, control);
      }
      dialog.status.textContent = String(model.status);
      if (!dialog.element.open) dialog.element.showModal();
      const focused = dialog.controls.get(model.focus);
      if (focused) {
        focused.focus();
        if (focused.select) focused.select();
        focused.scrollIntoView({ block: 'nearest' });
      }
      return 1;
    },
    build: function (number) {
      const element = document.createElement('dialog');
      element.className = 'quelvar-dialog';
      element.dataset.dialog = String(number);
      const title = document.createElement('h2');
      const body = document.createElement('div');
      body.className = 'controls';
      const status = document.createElement('p');
      status.className = 'status';
      status.setAttribute('role', 'status');
      element.append(title, body, status);
      const dialog = { number: number, element: element, title: title, body: body, status: status, controls: new Map() };
      element.addEventListener('cancel', function (event) {
        event.preventDefault();
        dialogs.tell(dialog, 'close', 0);
      });
      element.addEventListener('keydown', function (event) {
        if (event.key !== 'Enter' || event.target.tagName === 'BUTTON') return;
        event.preventDefault();
        const button = element.querySelector('button.default');
        if (button && !button.disabled) dialogs.tell(dialog, 'click', Number(button.dataset.control));
      });
      document.body.appendChild(element);
      this.shown.set(number, dialog);
      return dialog;
    },
    control: function (dialog, control) {
      const self = this;
      let made;
      if (control.kind === 'list') {
        made = document.createElement('ul');
        made.tabIndex = 0;
        made.setAttribute('role', 'listbox');
        made.addEventListener('click', function (event) {
          const entry = event.target.closest('li');
          if (entry) self.select(made, Number(entry.dataset.index));
        });
        made.addEventListener('dblclick', function (event) {
          const entry = event.target.closest('li');
          if (!entry || made.classList.contains('disabled')) return;
          self.select(made, Number(entry.dataset.index));
          self.tell(dialog, 'dblclick', control.id);
        });
      } else if (control.kind === 'edit' || control.kind === 'readonly') {
        made = document.createElement('input');
        made.type = 'text';
        made.readOnly = control.kind === 'readonly';
      } else {
        made = document.createElement('button');
        made.type = 'button';
        if (control.kind === 'default') made.classList.add('default');
        made.addEventListener('click', function () { self.tell(dialog, 'click', control.id); });
      }
      made.dataset.control = String(control.id);
      made.classList.add(control.kind);
      return made;
    },
    update: function (dialog, made, control) {
      if (control.kind === 'list') {
        made.classList.toggle('disabled', !control.enabled);
        made.replaceChildren();
        control.entries.forEach(function (text, index) {
          const entry = document.createElement('li');
          entry.textContent = String(text);
          entry.dataset.index = String(index);
          made.appendChild(entry);
        });
        this.select(made, control.selected);
        return;
      }
      made.disabled = !control.enabled;
      if (made.tagName === 'INPUT') {
        // Only what the program changed replaces what the user typed since.
        if (made.dataset.drawn !== control.text) made.value = control.text;
        made.dataset.drawn = control.text;
      } else if (control.icon) {
        if (!made.firstChild) {
          const icon = document.createElement('img');
          icon.src = control.icon;
          icon.alt = '';
          icon.width = 16;
          icon.height = 16;
          made.appendChild(icon);
        }
      } else {
        made.textContent = String(control.text);
      }
    },
    select: function (list, index) {
      list.dataset.selected = String(index);
      for (const entry of list.children) entry.classList.toggle('selected', Number(entry.dataset.index) === index);
    },
    tell: function (dialog, action, control) {
      const texts = {};
      let selected = -1;
      let focus = 0;
      for (const [id, made] of dialog.controls) {
        if (made.tagName === 'INPUT' && !made.readOnly) texts[id] = made.value;
        if (made.tagName === 'UL') selected = Number(made.dataset.selected ?? -1);
        if (made === document.activeElement) focus = id;
      }
      post('dialog', { dialog: dialog.number, action: action, control: control, texts: texts, selected: selected, focus: focus })
        .catch(function () { /* the program has ended */ });
    },
    end: function (number) {
      const dialog = this.shown.get(number);
      if (!dialog) return 0;
      this.shown.delete(number);
      dialog.element.close();
      dialog.element.remove();
      return 1;
    },
  };

  // The program's popup menus, drawn where the mouse last was; the answer is
  // the chosen entry's identifier, 0 for none.
  const pointer = { x: 8, y: 8 };
  for (const kind of ['mousemove', 'mousedown', 'contextmenu']) {
    window.addEventListener(kind, function (event) { pointer.x = event.clientX; pointer.y = event.clientY; }, true);
  }
  // "&" marks an access key in the program's texts; "&&" is an ampersand.
  function menuText(text) {
    return String(text || '').replace(/&(&?)/g, function (all, twice) { return twice; });
  }
  const menus = {
    show: function (model) {
      const root = document.createElement('div');
      root.className = 'quelvar-menu';
      root.tabIndex = -1;
      // A drop-down of the menu bar opens below its entry.
      const opener = typeof model.bar === 'number' ? menuBar.entry(model.bar) : null;
      if (opener) opener.classList.add('open');
      // The editing entries act where the focus was before the menu took it.
      const focused = document.activeElement;
      return new Promise(function (resolve) {
        const finish = function (id) {
          root.remove();
          if (opener) opener.classList.remove('open');
          if (focused && focused !== document.body && focused.isConnected) focused.focus();
          document.removeEventListener('mousedown', outside, true);
          resolve(id);
        };
        const outside = function (event) { if (!root.contains(event.target)) finish(0); };
        const list = function (items) {
          const made = document.createElement('ul');
          for (const item of items) {
            if (item.hidden) continue;
            const entry = document.createElement('li');
            if (item.separator) {
              entry.className = 'separator';
            } else {
              // The caption, then after a tab the accelerator's text.
              const text = String(item.text || '');
              const tab = text.indexOf('\t');
              const label = document.createElement('span');
              label.textContent = menuText(tab < 0 ? text : text.slice(0, tab));
              entry.appendChild(label);
              if (tab >= 0) {
                const keys = document.createElement('span');
                keys.className = 'accelerator';
                keys.textContent = text.slice(tab + 1);
                entry.appendChild(keys);
              }
              if (item.checked) entry.classList.add('checked');
              if (item.default) entry.classList.add('default');
              if (item.items) {
                entry.classList.add('popup');
                if (!item.enabled) entry.classList.add('disabled');
                entry.appendChild(list(item.items));
              } else if (item.enabled && item.id) {
                entry.addEventListener('click', function () { finish(item.id); });
              } else {
                entry.classList.add('disabled');
              }
            }
            made.appendChild(entry);
          }
          return made;
        };
        root.appendChild(list(model.items || []));
        root.addEventListener('keydown', function (event) { if (event.key === 'Escape') finish(0); });
        document.addEventListener('mousedown', outside, true);
        document.body.appendChild(root);
        const place = opener ? opener.getBoundingClientRect() : null;
        const x = place ? place.left : pointer.x;
        const y = place ? place.bottom : pointer.y;
        root.style.left = Math.max(0, Math.min(x, window.innerWidth - root.offsetWidth)) + 'px';
        root.style.top = Math.max(0, Math.min(y, window.innerHeight - root.offsetHeight)) + 'px';
        root.focus();
      });
    },
  };

  // The program's menu bar: the element of class "quelvar-menu-bar" shows
  // the bar's entries. A click on one tells the program, which builds that
  // drop-down anew and shows it as a popup menu below the entry.
  const menuBar = {
    show: function (model) {
      const element = document.querySelector('.quelvar-menu-bar');
      if (!element) return 0;
      const list = document.createElement('ul');
      (model.items || []).forEach(function (item, index) {
        const entry = document.createElement('li');
        entry.textContent = menuText(item.text);
        entry.dataset.index = String(index);
        // A press on the bar keeps the focus and the selection where they are.
        entry.addEventListener('mousedown', function (event) { event.preventDefault(); });
        if (item.enabled) {
          entry.addEventListener('click', function () { callMember(0, '__quelvarMenuBarOpen', [index]); });
        } else {
          entry.classList.add('disabled');
        }
        list.appendChild(entry);
      });
      element.replaceChildren(list);
      return 1;
    },
    entry: function (index) {
      return document.querySelector('.quelvar-menu-bar li[data-index="' + Number(index) + '"]');
    },
  };

  // The program's message boxes: the answer is 1 for the first button, 2
  // for the second. An error's box is marked as one.
  const boxes = {
    labels: { ok: ['OK'], okcancel: ['OK', 'Cancel'], yesno: ['Yes', 'No'], retrycancel: ['Retry', 'Cancel'] },
    show: function (text, caption, kind, error) {
      const labels = Object.hasOwn(this.labels, kind) ? this.labels[kind] : this.labels.ok;
      const box = document.createElement('dialog');
      box.className = error ? 'quelvar-box error' : 'quelvar-box';
      const title = document.createElement('h2');
      title.textContent = String(caption);
      const body = document.createElement('p');
      body.textContent = String(text);
      const buttons = document.createElement('div');
      buttons.className = 'buttons';
      box.append(title, body, buttons);
      return new Promise(function (resolve) {
        const finish = function (answer) {
          box.close();
          box.remove();
          resolve(answer);
        };
        labels.forEach(function (label, index) {
          const button = document.createElement('button');
          button.type = 'button';
          button.textContent = label;
          button.addEventListener('click', function () { finish(index + 1); });
          buttons.appendChild(button);
        });
        box.addEventListener('cancel', function (event) {
          event.preventDefault();
          finish(labels.length);
        });
        document.body.appendChild(box);
        box.showModal();
      });
    },
  };

  // The program's tree views: the element of class "quelvar-tree" shows the
  // model the program sends (items with their text, icon, node ID, open and
  // selected state, and their children). A click, or a key that moves the
  // selection, tells the program the item chosen; opening or closing an item
  // too, so that the next model keeps it.
  const trees = {
    model: null,
    element: null,
    show: function (text) {
      const element = document.querySelector('.quelvar-tree');
      if (!element) return 0;
      this.model = JSON.parse(text);
      this.element = element;
      if (!element.dataset.ready) this.listen(element);
      this.draw();
      if (document.activeElement === document.body) element.focus();
      return 1;
    },
    visible: function () {
      const found = [];
      const walk = function (items) {
        for (const item of items) {
          found.push(item);
          if (item.expanded) walk(item.items);
        }
      };
      walk(this.model ? this.model.items : []);
      return found;
    },
    find: function (id) {
      let found = null;
      const walk = function (items, parent) {
        for (const item of items) {
          if (item.id === id) found = { item: item, parent: parent };
          if (!found) walk(item.items, item);
        }
      };
      walk(this.model ? this.model.items : [], null);
      return found;
    },
    draw: function () {
      const images = this.model.images;
      const list = function (items) {
        const made = document.createElement('ul');
        for (const item of items) {
          const entry = document.createElement('li');
          entry.dataset.item = String(item.id);
          if (item.node) entry.dataset.node = item.node;
          entry.classList.toggle('parent', item.items.length > 0);
          entry.classList.toggle('expanded', item.expanded);
          const row = document.createElement('div');
          row.className = item.selected ? 'row selected' : 'row';
          const toggle = document.createElement('span');
          toggle.className = 'toggle';
          row.appendChild(toggle);
          if (item.image >= 0 && item.image < images.length) {
            const icon = document.createElement('img');
            icon.src = images[item.image];
            icon.alt = '';
            icon.width = 16;
            icon.height = 16;
            row.appendChild(icon);
          }
          const label = document.createElement('span');
          label.className = 'text';
          label.textContent = String(item.text);
          row.appendChild(label);
          entry.appendChild(row);
          if (item.items.length > 0) entry.appendChild(list(item.items));
          made.appendChild(entry);
        }
        return made;
      };
      this.element.replaceChildren(list(this.model.items));
      const selected = this.element.querySelector('.row.selected');
      if (selected) selected.scrollIntoView({ block: 'nearest' });
    },
    select: function (item) {
      for (const shown of this.visible()) shown.selected = shown === item;
      this.draw();
      callMember(0, '__quelvarTreeSelect', [item.id]);
    },
    expand: function (item, expanded) {
      if (item.items.length === 0 || item.expanded === expanded) return;
      item.expanded = expanded;
      this.draw();
      callMember(0, '__quelvarTreeExpand', [item.id, expanded ? 1 : 0]);
    },
    listen: function (element) {
      const self = this;
      element.dataset.ready = 'yes';
      element.tabIndex = 0;
      element.addEventListener('click', function (event) {
        const entry = event.target.closest('li[data-item]');
        const found = entry ? self.find(Number(entry.dataset.item)) : null;
        if (!found) return;
        if (event.target.classList.contains('toggle')) self.expand(found.item, !found.item.expanded);
        else self.select(found.item);
      });
      element.addEventListener('keydown', function (event) {
        const shown = self.visible();
        const at = shown.findIndex(function (item) { return item.selected; });
        const current = at >= 0 ? shown[at] : null;
        let next = null;
        if (event.key === 'ArrowDown') next = shown[Math.min(at + 1, shown.length - 1)];
        else if (event.key === 'ArrowUp') next = shown[Math.max(at - 1, 0)];
        else if (event.key === 'Home') next = shown[0];
        else if (event.key === 'End') next = shown[shown.length - 1];
        else if (event.key === 'ArrowRight' && current) {
          if (current.items.length > 0 && !current.expanded) self.expand(current, true);
          else next = current.items[0] || null;
        } else if (event.key === 'ArrowLeft' && current) {
          if (current.expanded) self.expand(current, false);
          else next = self.find(current.id).parent;
        } else {
          return;
        }
        event.preventDefault();
        if (next && next !== current) self.select(next);
      });
    },
  };

  // The program's own calls of every page: move on to another file of the
  // skin, load again past the cache, close, lay out and read the split
  // panes, read an element's text.
  const own = {
    __quelvarNavigate: function (page) {
      if (typeof page !== 'string' || /^[a-z][a-z0-9+.-]*:|^\/|\.\./i.test(page)) return false;
      setTimeout(function () { location.assign(base + page); }, 0);
      return true;
    },
    __quelvarReload: function () {
      setTimeout(function () { location.reload(); }, 0);
      return true;
    },
    // A browser closes only a tab a script opened: any other says that its
    // window has gone, instead of showing a page nothing answers any more.
    __quelvarClose: function () {
      setTimeout(function () {
        window.close();
        setTimeout(function () {
          if (window.closed) return;
          const notice = document.createElement('main');
          notice.className = 'quelvar-closed';
          notice.textContent = 'This window has been closed. You can close this tab.';
          document.title = 'Closed';
          document.body.replaceChildren(notice);
        }, 200);
      }, 0);
      return true;
    },
    // The window comes forward as far as its browser lets it; otherwise its
    // tab's title asks for the user until the page is looked at.
    __quelvarRaise: function () {
      window.focus();
      if (document.hasFocus() || document.title.startsWith('\u25CF ')) return true;
      const title = document.title;
      document.title = '\u25CF ' + title;
      window.addEventListener('focus', function () { document.title = title; }, { once: true });
      return true;
    },
    __quelvarSplitter: function (orientation, position) {
      return splitter.show(orientation, position);
    },
    __quelvarSplitterPosition: function () {
      return splitter.element ? splitter.position : undefined;
    },
    __quelvarElementText: function (id) {
      const element = document.getElementById(id) || document.getElementsByName(id)[0];
      return element ? element.textContent : undefined;
    },
    __quelvarMessageBox: function (text, caption, kind, error) {
      if (blocking > 0) {
        if (kind === 'ok') {
          // Shown once the call has ended; nothing waits for it.
          setTimeout(function () { boxes.show(text, caption, kind, error); }, 0);
          return 1;
        }
        return window.confirm(String(caption) + '\n\n' + String(text)) ? 1 : 2;
      }
      return boxes.show(text, caption, kind, error);
    },
    // An editing command of the menus, or with `query` whether it can run
    // now: 1 or 0. The browser refuses a page's paste, so the clipboard's
    // text is read and typed in at the caret once it arrives.
    __quelvarEditCommand: function (name, query) {
      if (name !== 'cut' && name !== 'copy' && name !== 'paste') return 0;
      if (name === 'paste') {
        const target = document.activeElement;
        const editable = target && (target.isContentEditable || 'selectionStart' in target);
        if (!editable || !navigator.clipboard) return 0;
        if (query) return 1;
        navigator.clipboard.readText().then(function (text) {
          target.focus();
          document.execCommand('insertText', false, text);
        }, function () {});
        return 1;
      }
      if (query) return document.queryCommandEnabled(name) ? 1 : 0;
      return document.execCommand(name) ? 1 : 0;
    },
    __quelvarPopupMenu: function (model) {
      return menus.show(JSON.parse(model));
    },
    __quelvarMenuBar: function (model) {
      return menuBar.show(JSON.parse(model));
    },
    __quelvarTree: function (model) {
      return trees.show(model);
    },
    __quelvarDialog: function (model) {
      return dialogs.draw(JSON.parse(model));
    },
    __quelvarDialogEnd: function (number) {
      return dialogs.end(number);
    },
    // 1 once the system clipboard holds the bytes (base64) under the named
    // format; a page waiting in a member call cannot wait for the browser.
    __quelvarClipboardWrite: function (format, data) {
      if (blocking > 0) return 0;
      return clipboardFormats.write(format, data);
    },
    __quelvarPickFolder: function (path, listing, includeFiles, name) {
      if (blocking > 0) {
        const start = typeof name === 'string' ? (path.endsWith('/') ? path : path + '/') + name : path;
        const typed = window.prompt(typeof name === 'string' ? 'File' : 'Folder', start);
        return JSON.stringify(typed === null ? {} : { choose: typed });
      }
      return picker.show(path, JSON.parse(listing), Boolean(includeFiles), name);
    },
  };
  for (const name of Object.keys(own)) {
    Object.defineProperty(window, name, { value: own[name], configurable: false, writable: false });
  }

  // A member that may show a dialog, called so that the page can draw it:
  // the promise settles with the member's result.
  Object.defineProperty(window, 'quelvarWithoutWaiting', {
    value: function (target, member) {
      return callMemberLater(target ? target[externalId] : 0, member, Array.from(arguments).slice(2));
    },
    configurable: false,
    writable: false,
  });

  // A measurement's hold on the call times: start empties and records,
  // take hands over what was recorded and stops.
  Object.defineProperty(window, 'quelvarCallTimes', {
    value: Object.freeze({
      start: function () {
        times.toProgram = [];
        times.toPage = [];
        times.recording = true;
      },
      take: function () {
        times.recording = false;
        return { toProgram: times.toProgram.splice(0), toPage: times.toPage.splice(0) };
      },
    }),
    configurable: false,
    writable: false,
  });

  // The window's own object is the first handle of the page's table.
  Object.defineProperty(window, 'external', { value: proxy(1), configurable: true, writable: false });
  // The key words of the program's accelerators: their presses go to the
  // program, and the browser does not act on them. A field being typed in
  // keeps its keys (Ctrl+A selects its text, not the program's Analyze).
  let acceleratorKeys = new Set();
  function typedIn(target) {
    if (!target || !(target instanceof Element)) return false;
    if (target.isContentEditable || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT') return true;
    return target.tagName === 'INPUT' &&
      !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file'].includes(target.type);
  }
  window.addEventListener('keydown', function (event) {
    const word = (event.keyCode & 0xFFFF) | (event.shiftKey ? 0x10000 : 0) |
      (event.ctrlKey ? 0x20000 : 0) | (event.altKey ? 0x40000 : 0);
    if (!acceleratorKeys.has(word) || typedIn(event.target)) return;
    event.preventDefault();
    post('key', { code: event.keyCode, shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey })
      .catch(function () {});
  }, true);
  // The program's number of this document's load: a late "gone" of this
  // document does not end the next one's.
  let load;
  window.addEventListener('load', function () {
    post('loaded', placement()).then(function (response) {
      return response.json().then(function (reply) {
        if (reply && Array.isArray(reply.keys)) acceleratorKeys = new Set(reply.keys);
        if (reply && typeof reply.load === 'number') load = reply.load;
      }, function () {});
    }).then(listen, function () {});
  });
  // A beacon carries no header of the page's, so the key goes in a request
  // that outlives the page.
  window.addEventListener('pagehide', function () {
    fetch(base + 'gone', {
      method: 'POST',
      body: JSON.stringify(Object.assign(placement(), { load: load })),
      headers: keyHeaders,
      keepalive: true,
    }).catch(function () {});
  });
  window.addEventListener('contextmenu', function (event) { event.preventDefault(); });
})();
