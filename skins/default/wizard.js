// The location panel of a job's folder: the storage kinds the program
// allows, then one row per property of the kind's wizard, drawn by its UI
// type (0 check box, 1 text checked against its pattern, 2 list of states,
// 3 password, 4 text with a browse button, 5 link). The wizard edits copies
// of the folder's locations: a change of a row goes to it at once, and what
// is visible is asked again, but only Apply hands the edits to the folder,
// and Close drops them. The rows stay while the panel is open, so a row
// keeps the focus and what was typed into it; another kind brings a wizard
// of its own. The online backup's panel also signs up with the service or
// checks a login. A stored secret never reaches the page: the program
// answers a mask for it. Every text from the program goes in as text.
(function () {
  'use strict';

  const kinds = [[3, 'Local folder'], [10, 'ZIP archive'], [4, 'FTP'], [5, 'SFTP'], [8, 'WebDAV'],
    [6, 'Amazon S3'], [12, 'Azure Blob Storage'], [13, 'OneDrive'], [15, 'Dropbox'], [11, 'Google Drive'],
    [18, 'Box'], [7, 'Online backup'], [19, 'Storage server']];
  const localKind = 3;
  const onlineBackup = 7;
  // Drives, shares and variables that resolve to them are local folders, and
  // so is a folder that has no location yet.
  const localTypes = [0, 21, 22, 25, 26];

  // rows: property ID -> { element, input, type, pattern, typed }; `typed`
  // holds the text the user gave the row, shown until the apply.
  const panel = { tree: null, wizard: null, kind: 0, rows: new Map() };

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined && text !== null) made.textContent = String(text);
    if (className) made.className = className;
    return made;
  }

  function ask(proxy, member) {
    try { return proxy[member].apply(proxy, Array.from(arguments).slice(2)); } catch (error) { return null; }
  }

  function listOf(list) {
    const found = [];
    const count = list ? Number(ask(list, 'length')) || 0 : 0;
    for (let index = 0; index < count; ++index) found.push(ask(list, 'Method1', 'M_FindItemByIndex', index));
    return found;
  }

  function propertyIds(wizard) {
    return listOf(ask(wizard, 'Method0Own', 'M_Properties')).map(String);
  }

  function states(wizard, id) {
    return listOf(ask(wizard, 'Method1Own', 'M_GetAvailableStates', id)).map(function (state) {
      return String(state ?? '');
    });
  }

  function fits(row, text) {
    if (!row.pattern) return true;
    try { return new RegExp('^(?:' + row.pattern + ')$').test(text); } catch (error) { return true; }
  }

  // A change of a row goes to the wizard, which is a copy: what else it
  // makes visible is drawn, the other rows keeping what they show.
  function set(id, value) {
    ask(panel.wizard, 'Method2', 'M_SetProperty', id, value);
    refreshRows();
  }

  // A text row: checked against the property's pattern as it is typed, and
  // handed to the wizard when it is left.
  function textInput(id, row) {
    const input = element('input');
    input.type = row.type === 3 ? 'password' : 'text';
    const note = element('span', '', 'mismatch');
    input.addEventListener('input', function () {
      row.typed = input.value;
      const matches = fits(row, input.value);
      note.textContent = matches ? '' : 'This does not fit: check what you typed.';
      input.classList.toggle('invalid', !matches);
    });
    input.addEventListener('change', function () { sendTyped(id, row); });
    return [input, note];
  }

  // What the user typed into the row goes to the wizard, unless it does not
  // fit; an empty password field leaves the stored one alone.
  function sendTyped(id, row) {
    if (row.typed === null || row.input.classList.contains('invalid')) return;
    if (row.type === 3) {
      if (row.typed !== '') set(id, row.typed);
      row.typed = null;
      row.input.value = '';
      refreshRow(id, row);
      return;
    }
    set(id, row.typed);
  }

  function makeRow(id) {
    const wizard = panel.wizard;
    const row = {
      type: Number(ask(wizard, 'Method1', 'M_GetPropertyUIType', id)),
      pattern: String(ask(wizard, 'Method1', 'M_GetPropertyInputRegExp', id) || ''),
      typed: null, element: null, input: null, described: null,
    };
    const made = element('div', null, 'wizard-row');
    made.dataset.property = id;
    made.dataset.type = String(row.type);
    const caption = element('label', ask(wizard, 'Method1', 'M_CaptionProperty', id) || '', 'caption');
    made.appendChild(caption);
    if (row.type === 0) {
      row.input = element('input');
      row.input.type = 'checkbox';
      row.input.addEventListener('change', function () { set(id, row.input.checked ? 1 : 0); });
      made.appendChild(row.input);
    } else if (row.type === 2) {
      row.input = element('select');
      row.described = element('span', '', 'state');
      row.input.addEventListener('change', function () { set(id, row.input.value); });
      made.append(row.input, row.described);
    } else if (row.type === 5) {
      row.input = element('a', '', 'helper');
      row.input.href = '#';
      row.input.addEventListener('click', function (event) {
        event.preventDefault();
        help(id, row);
      });
      made.appendChild(row.input);
    } else {
      const [input, note] = textInput(id, row);
      row.input = input;
      made.append(input, note);
      if (row.type === 4) {
        const browse = element('button', 'Browse', 'helper');
        browse.type = 'button';
        browse.addEventListener('click', function () {
          // The dialog looks where the row says, typed or not yet applied.
          sendTyped(id, row);
          help(id, row);
        });
        made.appendChild(browse);
      }
    }
    const description = ask(wizard, 'Method1', 'M_DescriptionProperty', id);
    if (description) made.appendChild(element('p', description, 'description'));
    row.element = made;
    return row;
  }

  // The row as the wizard has it now; a row the user typed into shows what
  // was typed, and a focused one is left as it is. A password row shows
  // only the mask of a stored secret, never a text.
  function refreshRow(id, row) {
    const wizard = panel.wizard;
    row.element.hidden = !Number(ask(wizard, 'Method1', 'M_IsPropertyVisible', id));
    if (row.element.hidden || row.typed !== null) return;
    if (row.type === 3) {
      row.input.placeholder = String(ask(wizard, 'Method1', 'M_GetProperty', id) ?? '');
      return;
    }
    if (document.activeElement === row.input) return;
    const value = ask(wizard, 'Method1', 'M_GetProperty', id);
    if (row.type === 0) {
      row.input.checked = Boolean(Number(value));
    } else if (row.type === 2) {
      const choices = states(wizard, id);
      if ([...row.input.options].map(function (choice) { return choice.value; }).join('\n') !== choices.join('\n'))
        row.input.replaceChildren(...choices.map(function (choice) { return element('option', choice); }));
      row.input.value = String(value ?? '');
      row.described.textContent =
        String(ask(wizard, 'Method2', 'M_DescriptionForAvailableState', id, row.input.value) ?? '');
    } else if (row.type === 5) {
      row.input.textContent = String(value ?? row.element.querySelector('label').textContent);
    } else {
      row.input.value = String(value ?? '');
    }
  }

  function refreshRows() {
    for (const [id, row] of panel.rows) refreshRow(id, row);
  }

  // The helper may show a dialog: the page does not wait in the call. A
  // choice becomes the row's text; a dialog cancelled leaves every row as it was.
  function help(id, row) {
    const wizard = panel.wizard;
    quelvarWithoutWaiting(wizard, 'Method1', 'M_PropertyHelper', id).then(function (value) {
      if (value === null || value === undefined || panel.wizard !== wizard) return;
      if (row.type === 4) {
        row.typed = String(value);
        row.input.value = row.typed;
        row.input.dispatchEvent(new Event('input'));
      }
      set(id, value);
    }, function () { /* the program showed the error */ });
  }

  // The online backup's account: a sign-up with the login, password and
  // address of the rows, or a check whether the login is taken. The
  // outcome shows as the program words it, the service's refusal included.
  function accountActions() {
    const made = element('div', null, 'wizard-account');
    const outcome = element('p', '', 'registration-result');
    for (const [caption, method, className] of [['Sign up', 'M_RegistryUser', 'sign-up'],
      ['Check the login', 'M_IsRegistryUser', 'check-login']]) {
      const button = element('button', caption, className);
      button.type = 'button';
      button.addEventListener('click', function () {
        const wizard = panel.wizard;
        sendAllTyped();
        ask(wizard, 'Method0', method);
        if (panel.wizard !== wizard) return;
        // A sign-up keeps the login and the password the service made.
        for (const row of panel.rows.values()) row.typed = null;
        refreshRows();
        outcome.textContent = String(ask(wizard, 'Method0', 'M_GetRegistrationResultString') ?? '');
      });
      made.appendChild(button);
    }
    made.appendChild(outcome);
    return made;
  }

  function sendAllTyped() {
    for (const [id, row] of panel.rows) sendTyped(id, row);
  }

  function draw() {
    const root = document.getElementById('wizard');
    if (!root) return;
    root.replaceChildren();
    if (!panel.tree) return;
    const head = element('div', null, 'wizard-kind');
    const choice = element('select');
    choice.id = 'wizard-kind';
    for (const [kind, name] of kinds) {
      if (!Number(ask(external, 'Method1', 'M_IsDeviceSupported', kind))) continue;
      const made = element('option', name);
      made.value = String(kind);
      choice.appendChild(made);
    }
    choice.value = String(panel.kind);
    choice.addEventListener('change', function () { changeKind(Number(choice.value)); });
    head.append(element('label', 'Storage', 'caption'), choice);
    const rows = element('div', null, 'wizard-rows');
    panel.rows = new Map();
    for (const id of panel.wizard ? propertyIds(panel.wizard) : []) {
      const row = makeRow(id);
      panel.rows.set(id, row);
      rows.appendChild(row.element);
    }
    const actions = element('div', null, 'wizard-actions');
    const apply = element('button', 'Apply', 'apply');
    apply.type = 'button';
    apply.addEventListener('click', applyEdits);
    const close = element('button', 'Close', 'close');
    close.type = 'button';
    close.addEventListener('click', function () { closePanel(); });
    actions.append(apply, close);
    if (panel.kind === onlineBackup) root.append(head, rows, accountActions(), actions);
    else root.append(head, rows, actions);
    root.hidden = false;
    refreshRows();
  }

  function kindOf(wizard) {
    const type = wizard ? Number(ask(wizard, 'Method0', 'M_GetPathType')) || 0 : 0;
    return localTypes.includes(type) ? localKind : type;
  }

  function newWizard() {
    panel.wizard = ask(panel.tree, 'Method0Own', 'M_GetWizard');
    panel.kind = kindOf(panel.wizard);
  }

  // Another kind is a wizard of its own over new locations of that kind; the
  // folder keeps its own until Apply.
  function changeKind(kind) {
    const wizard = ask(panel.tree, 'Method1Own', 'M_GetWizardOfDeviceType', kind);
    if (wizard) {
      panel.wizard = wizard;
      panel.kind = kind;
    }
    draw();
  }

  function applyEdits() {
    const refused = [...panel.rows.values()].find(function (row) {
      return !row.element.hidden && row.input.classList.contains('invalid');
    });
    if (refused) {
      refused.input.focus();
      return;
    }
    sendAllTyped();
    ask(panel.wizard, 'Method0', 'M_ApplyCharacteristics');
    // The folder may now be of another kind, with a wizard of its own.
    newWizard();
    draw();
    document.dispatchEvent(new CustomEvent('quelvar-folder-changed'));
  }

  // Nothing reached the folder before Apply: closing drops the edits.
  function closePanel() {
    panel.tree = null;
    panel.wizard = null;
    panel.rows = new Map();
    const root = document.getElementById('wizard');
    if (root) {
      root.replaceChildren();
      root.hidden = true;
    }
  }

  // The profile page opens the panel for one folder's tree (its ID).
  window.openWizardPanel = function (treeId) {
    panel.tree = ask(external, 'ObjByID', String(treeId));
    if (!panel.tree) return;
    newWizard();
    draw();
  };
})();
