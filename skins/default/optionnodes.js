// The option nodes of a page, drawn by their type. The program's node
// methods give each node's type, name, caption, description, value and
// children; an edit goes back through the window's "M_SetNodeValue", which
// answers nothing for a value it refuses; a button or a link presses its
// node. The options page and the find page draw with it and share the page
// functions the program calls about nodes. Every text goes in as text.
(function () {
  'use strict';

  const opened = new Map();  // node ID -> whether its further part is open
  const view = { container: null, withRoot: false, focus: null, toggled: [], redraw: false };
  const hooks = { drawn: function () {}, modified: function () {}, key: function () {} };

  function text(value) { return value === null || value === undefined ? '' : String(value); }

  function describe(node) {
    return {
      node: node,
      id: text(node.objID()),
      type: Number(node.Method0('M_GetNodeType')) || 0,
      name: text(node.Method0('M_GetNodeName')),
      caption: text(node.Method0('M_GetNodeCaption')),
      description: text(node.Method0('M_GetNodeDescription')),
      value: text(node.Method0('M_GetNodeValue')),
      collapsible: Number(node.Method0('M_GetCollapsibleState')) || 0,
    };
  }

  function childrenOf(node) {
    const found = [];
    for (let index = 0; ; ++index) {
      const child = node.Method1('M_GetNodeByIndex', index);
      if (!child) return found;
      found.push(describe(child));
    }
  }

  function make(tag, className, content) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (content !== undefined) made.textContent = content;
    return made;
  }

  // The buttons whose press opens a dialog of the program's: the page must
  // not wait in the call, so that it can draw the dialog and hear the user.
  const opensDialog = new Set(['WTS_button_scheduler']);

  function press(item) {
    if (opensDialog.has(item.name)) {
      quelvarWithoutWaiting(item.node, 'Method0', 'M_ButtonPressed').catch(function () { /* the program showed it */ });
      return;
    }
    try { item.node.Method0('M_ButtonPressed'); } catch (error) { /* the program showed it */ }
  }

  // The value goes to the program; a value it refuses leaves a message.
  function setValue(item, value, field) {
    let answer = null;
    try { answer = external.Method2('M_SetNodeValue', item.node, value); } catch (error) { answer = null; }
    const holder = field ? field.closest('.node') : null;
    const message = holder ? holder.querySelector(':scope > .refused') : null;
    if (answer === null || answer === undefined) {
      if (holder) {
        const shown = message || holder.appendChild(make('span', 'refused'));
        shown.textContent = text(external.LS('option_value_refused'));
      }
      return false;
    }
    if (message) message.remove();
    item.value = text(answer);
    return true;
  }

  const kinds = {
    hidden: [0],
    entry: [12],
    label: [13],
    heading: [16, 19],
    edit: [40, 41],
    button: [50, 51],
    more: [33],
    onoff: [80],
    governing: [81, 82],
    groupChoice: [70, 71, 72],
    dropDown: [90],
    ordered: [91],
    box: [18],
    member: [17],
  };
  function kindOf(item, hasChildren) {
    for (const [kind, types] of Object.entries(kinds)) if (types.includes(item.type)) return kind;
    if (item.type === 30 && !hasChildren) return 'link';
    return 'group';
  }

  function isOpen(item, parent) {
    return Boolean(opened.get(item.id) || (parent && opened.get(parent.id)));
  }

  function field(item, type) {
    const input = make('input', 'value');
    input.type = type;
    input.dataset.node = item.id;
    return input;
  }

  function caption(item, className) {
    return item.caption ? make('span', className || 'caption', item.caption) : null;
  }

  // A page of its own in the window's tree: here a link to it.
  function isPage(item, hasChildren) {
    return item.type === 14 || item.type === 32 || (item.type === 30 && hasChildren);
  }

  function pageLink(item) {
    const element = make('div', 'node page-link type-' + item.type);
    element.dataset.node = item.id;
    element.dataset.name = item.name;
    const link = make('a', 'press', item.caption || item.name);
    link.href = '#';
    link.addEventListener('click', function (event) {
      event.preventDefault();
      try { external.Method1('M_ShowNode', item.node); } catch (error) { /* the program showed it */ }
    });
    element.appendChild(link);
    return element;
  }

  function draw(item, parent) {
    const children = childrenOf(item.node);
    if (isPage(item, children.length > 0)) return pageLink(item);
    const kind = kindOf(item, children.length > 0);
    if (kind === 'hidden') return null;
    const element = make(kind === 'group' ? 'fieldset' : 'div', 'node ' + kind + ' type-' + item.type);
    element.dataset.node = item.id;
    element.dataset.name = item.name;
    const append = function (child) { if (child) element.appendChild(child); };
    const drawChildren = function (into, list, from) {
      for (const child of list) {
        const drawn = draw(child, from || item);
        if (drawn) into.appendChild(drawn);
      }
    };
    switch (kind) {
      case 'entry':
      case 'label':
        element.textContent = item.caption;
        return element;
      case 'heading':
        append(caption(item));
        drawChildren(element, children);
        return element;
      case 'edit': {
        append(caption(item, 'label'));
        const input = field(item, 'text');
        input.value = item.value;
        input.addEventListener('change', function () { setValue(item, input.value, input); });
        input.addEventListener('keydown', function (event) {
          // Enter takes the value before the window hears of the key.
          if (event.key === 'Enter') setValue(item, input.value, input);
          hooks.key(item, event.keyCode);
        });
        append(input);
        // A mask with further criteria shows them once opened. Each node
        // drawn costs the page calls of the program: a closed part is drawn
        // when it opens, which redraws the page.
        const further = children.filter(function (child) { return kindOf(child) !== 'button'; });
        drawChildren(element, children.filter(function (child) { return kindOf(child) === 'button'; }));
        if (further.length > 0) {
          const part = make('div', 'further');
          part.hidden = !isOpen(item, parent);
          if (!part.hidden) drawChildren(part, further);
          element.appendChild(part);
        }
        return element;
      }
      case 'button': {
        const button = make('button', 'press', item.caption);
        button.type = 'button';
        button.dataset.node = item.id;
        button.addEventListener('click', function () { press(item); });
        append(button);
        return element;
      }
      case 'link':
      case 'more': {
        const link = make('a', 'press', item.caption || '\u2026');
        link.href = '#';
        link.dataset.node = item.id;
        link.addEventListener('click', function (event) {
          event.preventDefault();
          press(item);
        });
        append(link);
        return element;
      }
      case 'onoff':
      case 'governing': {
        const label = make('label', 'check');
        const box = field(item, 'checkbox');
        box.checked = item.value === '1';
        box.addEventListener('change', function () { setValue(item, box.checked ? 1 : 0, box); });
        label.append(box, make('span', 'caption', item.caption));
        append(label);
        if (children.length > 0) {
          const part = make('div', 'governed');
          part.classList.toggle('off', !box.checked);
          drawChildren(part, children);
          element.appendChild(part);
        }
        return element;
      }
      case 'groupChoice': {
        const label = make('label', 'check');
        const radio = field(item, 'radio');
        radio.name = parent ? parent.id : item.id;
        radio.checked = Boolean(parent) && parent.value === item.value;
        radio.addEventListener('change', function () { if (parent) setValue(parent, item.value, radio); });
        label.append(radio, make('span', 'caption', item.caption));
        append(label);
        drawChildren(element, children);
        return element;
      }
      case 'dropDown': {
        append(caption(item, 'label'));
        const select = make('select', 'value');
        select.dataset.node = item.id;
        for (const choice of children) {
          const option = make('option', '', choice.caption || choice.value);
          option.value = choice.value;
          option.selected = choice.value === item.value;
          select.appendChild(option);
        }
        select.addEventListener('change', function () { setValue(item, select.value, select); });
        append(select);
        return element;
      }
      case 'ordered': {
        append(caption(item, 'label'));
        const list = make('ul', 'entries');
        list.dataset.node = item.id;
        const buttons = make('div', 'buttons');
        for (const child of children) {
          if (child.type !== 12) {
            const drawn = draw(child, item);
            if (drawn) buttons.appendChild(drawn);
            continue;
          }
          // The page selects an entry by setting the list's value to the entry's.
          const entry = make('li', child.value === item.value ? 'selected' : '', child.caption);
          entry.dataset.node = child.id;
          entry.addEventListener('click', function () {
            if (!setValue(item, child.value, list)) return;
            for (const other of list.children) other.classList.toggle('selected', other === entry);
          });
          list.appendChild(entry);
        }
        element.append(list, buttons);
        return element;
      }
      case 'box': {
        const header = make('div', 'header');
        const title = make('span', 'caption', item.caption || item.name);
        header.appendChild(title);
        const tools = children.filter(function (child) {
          return ['button', 'link', 'more'].includes(kindOf(child));
        });
        drawChildren(header, tools);
        element.appendChild(header);
        const body = make('div', 'body');
        const rest = children.filter(function (child) { return !tools.includes(child); });
        if (item.collapsible !== 0) {
          title.classList.add('toggle');
          title.addEventListener('click', function () {
            opened.set(item.id, !opened.get(item.id));
            redrawSoon();
          });
          element.classList.toggle('open', isOpen(item));
          if (item.type === 17 || !rest.some(function (child) { return kindOf(child) === 'edit'; }))
            body.hidden = !isOpen(item);
        }
        if (!body.hidden) drawChildren(body, rest);
        element.appendChild(body);
        return element;
      }
      case 'member': {
        element.appendChild(make('span', 'caption', item.caption));
        drawChildren(element, children);
        return element;
      }
      default: {
        if (item.caption) element.appendChild(make('legend', '', item.caption));
        if (item.description) element.appendChild(make('p', 'description', item.description));
        drawChildren(element, children);
        return element;
      }
    }
  }

  function focusedNode() {
    const active = document.activeElement;
    return active && active.dataset ? active.dataset.node || null : null;
  }

  function redraw() {
    view.redraw = false;
    if (!view.container) return;
    const keep = view.focus ? text(view.focus.objID()) : focusedNode();
    view.focus = null;
    for (const [node, open] of view.toggled) opened.set(text(node.objID()), open);
    view.toggled = [];
    let root = null;
    try { root = external.Method0('M_GetOptionTreeRoot'); } catch (error) { root = null; }
    view.container.replaceChildren();
    if (root) {
      const item = describe(root);
      if (view.withRoot) {
        const drawn = draw(item, null);
        if (drawn) view.container.appendChild(drawn);
      } else {
        view.container.appendChild(make('h1', 'title', item.caption));
        if (item.description) view.container.appendChild(make('p', 'description', item.description));
        for (const child of childrenOf(root)) {
          const drawn = draw(child, item);
          if (drawn) view.container.appendChild(drawn);
        }
      }
    }
    if (keep) {
      // The node's field, not the element that holds it.
      const id = '[data-node="' + CSS.escape(keep) + '"]';
      const input = view.container.querySelector(['input', 'select', 'button'].map(function (tag) {
        return tag + id;
      }).join(', '));
      if (input) input.focus();
    }
    hooks.drawn();
  }

  // The program calls the page functions while the page waits for it: the
  // page draws once the call has returned.
  function redrawSoon() {
    if (view.redraw) return;
    view.redraw = true;
    setTimeout(redraw, 0);
  }

  window.OptionNodes = {
    // Draws the window's current node ("M_GetOptionTreeRoot") into the
    // container: its children under its caption, or, `withRoot`, the node
    // itself; again whenever the program asks.
    show: function (container, withRoot) {
      view.container = container;
      view.withRoot = Boolean(withRoot);
      redraw();
    },
    redrawSoon: redrawSoon,
    hooks: hooks,
  };

  window.ExtRefreshView = function () { redrawSoon(); };
  window.ExtModificationNode = function () { setTimeout(function () { hooks.modified(); }, 0); };
  // The nodes' IDs are asked for once the call has returned: a member call
  // made while the program waits for the page would nest one wait too deep.
  window.ExtOnCollapsibleNodeControlClick = function (node, open) {
    view.toggled.push([node, Boolean(open)]);
    redrawSoon();
  };
  window.ExtFocusToNode = function (node) {
    view.focus = node;
    redrawSoon();
  };
  // Answers at once: the program waits for it.
  window.ExtStringMatch = function (value, pattern) {
    try { return new RegExp(String(pattern)).test(String(value)) ? 1 : 0; } catch (error) { return 0; }
  };
})();
