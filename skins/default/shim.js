// The page's side of the program. window.external calls the program's
// members synchronously; while a member runs, the program may call a global
// function of this page, which arrives as the member call's answer: it is
// run, its answer sent, and the wait goes on. Calls of an idle page arrive
// through the "events" request the page keeps open.
(function () {
  'use strict';

  const base = location.pathname.replace(/[^/]*$/, '');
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
    return fetch(base + verb, {
      method: 'POST',
      body: JSON.stringify(body),
      headers: { 'Content-Type': 'application/json' },
      keepalive: true,
    });
  }

  function send(body) {
    const request = new XMLHttpRequest();
    request.open('POST', base + 'call', false);
    request.setRequestHeader('Content-Type', 'application/json');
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

  function runPageFunction(name, args) {
    const target = window[name];
    if (typeof target !== 'function') return { missing: true };
    try {
      const result = target.apply(window, (args || []).map(fromProgram));
      return result === undefined ? {} : { result: toProgram(result) };
    } catch (error) {
      return { threw: { source: sourceOf(error), message: String(error) } };
    }
  }

  // Runs the program's calls of page functions until the reply is the
  // result of the member itself.
  function settle(reply) {
    for (;;) {
      if ('call' in reply) {
        reply = send({ answer: runPageFunction(reply.call, reply.args) });
        continue;
      }
      if ('error' in reply) {
        const error = new Error(reply.message || 'The call failed');
        error.number = reply.error;
        throw error;
      }
      return fromProgram(reply.result);
    }
  }

  function callMember(object, member, args) {
    const body = { member: member, args: args.map(toProgram) };
    if (object) body.object = object;
    return settle(send(body));
  }

  function listen() {
    post('events', {}).then(function (response) {
      if (!response.ok) return null;
      return response.json();
    }).then(function (reply) {
      if (reply === null) return;
      if ('call' in reply) {
        try {
          settle(send({ answer: runPageFunction(reply.call, reply.args) }));
        } catch (error) {
          // The error was the program's to show.
        }
      }
      listen();
    }, function () {
      // The program has ended or the page is going.
    });
  }

  Object.defineProperty(window, 'external', { value: proxy(0), configurable: true, writable: false });
  window.addEventListener('load', function () {
    post('loaded', {}).then(listen, function () {});
  });
  window.addEventListener('pagehide', function () {
    navigator.sendBeacon(base + 'gone', '{}');
  });
  window.addEventListener('contextmenu', function (event) { event.preventDefault(); });
})();
