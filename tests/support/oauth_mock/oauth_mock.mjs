// The OAuth server of the sign-in tests, run by server_host.mjs:
// oauth2-mock-server over HTTPS on 127.0.0.1 at a free port, its
// authorisation and token endpoints at the paths of the service under test.
// With --invalid-grant every token request is refused as a spent code is.
import { OAuth2Server } from 'oauth2-mock-server';
import { parseArgs } from 'node:util';

export async function start(args) {
  const { values } = parseArgs({
    args,
    options: {
      key: { type: 'string' },
      cert: { type: 'string' },
      authorize: { type: 'string' },
      token: { type: 'string' },
      'invalid-grant': { type: 'boolean', default: false },
    },
  });
  const server = new OAuth2Server(values.key, values.cert, {
    endpoints: { authorize: values.authorize, token: values.token },
  });
  await server.issuer.keys.generate('RS256');
  if (values['invalid-grant']) {
    server.service.on('beforeResponse', (response) => {
      response.statusCode = 400;
      response.body = { error: 'invalid_grant', error_description: 'The code was already redeemed.' };
    });
  }
  await server.start(0, '127.0.0.1');
  // Its connections are its own to close; idle ones close at once.
  return { line: String(server.address().port), stop: () => server.stop() };
}
