// The OAuth server of the sign-in tests, run by server_host.mjs:
// oauth2-mock-server over HTTPS on 127.0.0.1 at a free port, its
// authorisation and token endpoints at the paths of the service under test.
// With --invalid-grant every token request is refused as a spent code is;
// with --refuse-when FILE, those made while the file exists. --access-token
// and --refresh-token name the tokens it hands out, those a service fixture
// takes.
import { existsSync } from 'node:fs';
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
      'refuse-when': { type: 'string' },
      'access-token': { type: 'string' },
      'refresh-token': { type: 'string' },
    },
  });
  const refused = () => values['invalid-grant'] || (values['refuse-when'] && existsSync(values['refuse-when']));
  const server = new OAuth2Server(values.key, values.cert, {
    endpoints: { authorize: values.authorize, token: values.token },
  });
  await server.issuer.keys.generate('RS256');
  server.service.on('beforeResponse', (response) => {
    if (refused()) {
      response.statusCode = 400;
      response.body = { error: 'invalid_grant', error_description: 'The code was already redeemed.' };
      return;
    }
    if (values['access-token']) response.body.access_token = values['access-token'];
    if (values['refresh-token']) response.body.refresh_token = values['refresh-token'];
  });
  await server.start(0, '127.0.0.1');
  // Its connections are its own to close; idle ones close at once.
  return { line: String(server.address().port), stop: () => server.stop() };
}
