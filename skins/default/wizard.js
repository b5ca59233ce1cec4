// The location panel of a job's folder: the storage kinds the program
// allows, then one row per property of the kind's wizard, drawn by its UI
// type (0 check box, 1 text checked against its pattern, 2 list of states,
// 3 password, 4 text with a browse button, 5 link). What is visible is asked
// again after each change; Apply hands the edits to the folder; the online
// backup's panel also signs up with the service or checks a login. A stored
// secret never reaches the page: the program answers a mask for it. Every
// text from the program goes in as text.
(function () {
  'use strict';

  // Drives, shares and variables that resolve to them are local folders.
  const localTypes = [21, 22, 25, 26];

  const panel = { tree: null, wizard: null, kind: 0 };

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined && text !== null) made.textContent = String(text);
    if (className) made.className = className;
    return made;
  }

  function ask(proxy, member) {
    try { return proxy[member].apply(proxy, Array.from(arguments).slice(2)); } catch (error) { return null; }
  }

  // The storage kinds the panel offers, in its order, as the program
  // describes them: {kind, name}, the local folder's marked local and the
  // one whose panel signs up with its service marked signsUp.
  let offered = [];
  function kinds() {
    if (offered.length === 0) {
      try { offered = JSON.parse(String(ask(external, 'Method0', 'M_GetStorageKinds') ?? '[]')); } catch (error) { offered = []; }
    }
    return offered;
  }

  function propertyIds(wizard) {
    const list = ask(wizard, 'Method0Own', 'M_Properties');
    const ids = [];
    const count = list ? Number(ask(list, 'length')) || 0 : 0;
    for (let index = 0; index < count; ++index) ids.push(String(ask(list, 'Method1', 'M_FindItemByIndex', index)));
    return ids;
  }

  function states(wizard, id) {
    const list = ask(wizard, 'Method1Own', 'M_GetAvailableStates', id);
    const found = [];
    const count = list ? Number(ask(list, 'length')) || 0 : 0;
    for (let index = 0; index < count; ++index) found.push(String(ask(list, 'Method1', 'M_FindItemByIndex', index) ?? ''));
    return found;
  }

  // A location text takes effect at the apply: until then its row shows
  // what was typed or picked.
  function set(id, value) {
    ask(panel.wizard, 'Method2', 'M_SetProperty', id, value);
    drawRows();
    const input = document.querySelector('#wizard .wizard-row[data-property="' + id + '"] input[type="text"]');
    if (input && typeof value === 'string') input.value = value;
  }

  // A text row: checked against the property's pattern, if it has one.
  function textInput(id, type, value) {
    const input = element('input');
    input.type = type === 3 ? 'password' : 'text';
    input.value = type === 3 ? '' : String(value ?? '');
    if (type === 3 && value) input.placeholder = String(value);
    const pattern = String(ask(panel.wizard, 'Method1', 'M_GetPropertyInputRegExp', id) || '');
    const note = element('span', '', 'mismatch');
    input.addEventListener('input', function () {
      let matches = true;
      try { matches = !pattern || new RegExp('^(?:' + pattern + ')$').test(input.value); } catch (error) { matches = true; }
      note.textContent = matches ? '' : 'This does not fit: check what you typed.';
      input.classList.toggle('invalid', !matches);
    });
    input.addEventListener('change', function () {
      if (input.classList.contains('invalid')) return;
      // An empty password field leaves the stored one alone.
      if (type === 3 && input.value === '') return;
      set(id, input.value);
    });
    return [input, note];
  }

  function row(id) {
    const wizard = panel.wizard;
    if (!Number(ask(wizard, 'Method1', 'M_IsPropertyVisible', id))) return null;
    const type = Number(ask(wizard, 'Method1', 'M_GetPropertyUIType', id));
    const value = ask(wizard, 'Method1', 'M_GetProperty', id);
    const made = element('div', null, 'wizard-row');
    made.dataset.property = id;
    made.dataset.type = String(type);
    const caption = element('label', ask(wizard, 'Method1', 'M_CaptionProperty', id) || '', 'caption');
    made.appendChild(caption);
    if (type === 0) {
      const box = element('input');
      box.type = 'checkbox';
      box.checked = Boolean(Number(value));
      box.addEventListener('change', function () { set(id, box.checked ? 1 : 0); });
      made.appendChild(box);
    } else if (type === 2) {
      const list = element('select');
      for (const choice of states(wizard, id)) list.appendChild(element('option', choice));
      list.value = String(value ?? '');
      const described = element('span', ask(wizard, 'Method2', 'M_DescriptionForAvailableState', id, list.value) || '', 'state');
      list.addEventListener('change', function () { set(id, list.value); });
      made.append(list, described);
    } else if (type === 5) {
      const link = element('a', String(value ?? caption.textContent), 'helper');
      link.href = '#';
      link.addEventListener('click', function (event) { event.preventDefault(); help(id); });
      made.appendChild(link);
    } else {
      made.append.apply(made, textInput(id, type, value));
      if (type === 4) {
        const browse = element('button', 'Browse', 'helper');
        browse.type = 'button';
        browse.addEventListener('click', function () {
          // A typed location takes effect before the dialog opens on it.
          const typed = made.querySelector('input');
          if (typed && !typed.classList.contains('invalid')) ask(wizard, 'Method2', 'M_SetProperty', id, typed.value);
          help(id);
        });
        made.appendChild(browse);
      }
    }
    const description = ask(wizard, 'Method1', 'M_DescriptionProperty', id);
    if (description) made.appendChild(element('p', description, 'description'));
    return made;
  }

  // The helper may show a dialog: the page does not wait in the call.
  function help(id) {
    const wizard = panel.wizard;
    quelvarWithoutWaiting(wizard, 'Method1', 'M_PropertyHelper', id).then(function (value) {
      if (value !== null && value !== undefined && panel.wizard === wizard) set(id, value);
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
        ask(wizard, 'Method0', method);
        if (panel.wizard !== wizard) return;
        // A sign-up keeps the login and the password the service made.
        drawRows();
        outcome.textContent = String(ask(wizard, 'Method0', 'M_GetRegistrationResultString') ?? '');
      });
      made.appendChild(button);
    }
    made.appendChild(outcome);
    return made;
  }

  // The kind and the buttons stay while the rows are drawn anew: a click on
  // Apply that takes the focus from a changed text still lands.
  function draw() {
    const root = document.getElementById('wizard');
    if (!root) return;
    root.replaceChildren();
    if (!panel.tree) return;
    const head = element('div', null, 'wizard-kind');
    const choice = element('select');
    choice.id = 'wizard-kind';
    for (const { kind, name } of kinds()) {
      if (!Number(ask(external, 'Method1', 'M_IsDeviceSupported', kind))) continue;
      const made = element('option', name);
      made.value = String(kind);
      choice.appendChild(made);
    }
    choice.value = String(panel.kind);
    choice.addEventListener('change', function () { changeKind(Number(choice.value)); });
    head.append(element('label', 'Storage', 'caption'), choice);
    const rows = element('div', null, 'wizard-rows');
    const actions = element('div', null, 'wizard-actions');
    const apply = element('button', 'Apply', 'apply');
    apply.type = 'button';
    apply.addEventListener('click', applyEdits);
    const close = element('button', 'Close', 'close');
    close.type = 'button';
    close.addEventListener('click', function () { closePanel(); });
    actions.append(apply, close);
    const signsUp = kinds().some(function (offer) { return offer.kind === panel.kind && offer.signsUp; });
    if (signsUp) root.append(head, rows, accountActions(), actions);
    else root.append(head, rows, actions);
    root.hidden = false;
    drawRows();
  }

  function drawRows() {
    const rows = document.querySelector('#wizard .wizard-rows');
    if (!rows) return;
    rows.replaceChildren();
    if (!panel.wizard) return;
    for (const id of propertyIds(panel.wizard)) {
      const made = row(id);
      if (made) rows.appendChild(made);
    }
  }

  function newWizard() {
    panel.wizard = ask(panel.tree, 'Method0Own', 'M_GetWizard');
    const type = panel.wizard ? Number(ask(panel.wizard, 'Method0', 'M_GetPathType')) || 0 : 0;
    const local = kinds().find(function (offer) { return offer.local; });
    panel.kind = localTypes.includes(type) && local ? local.kind : type;
  }

  function changeKind(kind) {
    ask(panel.tree, 'Method1', 'M_ChangeDeviceType', kind);
    newWizard();
    if (panel.wizard) panel.kind = kind;
    draw();
  }

  function applyEdits() {
    ask(panel.wizard, 'Method0', 'M_ApplyCharacteristics');
    // The folder may now be of another kind, with a wizard of its own.
    newWizard();
    draw();
    document.dispatchEvent(new CustomEvent('quelvar-folder-changed'));
  }

  function closePanel() {
    panel.tree = null;
    panel.wizard = null;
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
