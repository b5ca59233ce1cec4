// The OAuth server of the sign-in tests: oauth2-mock-server over HTTPS on
// 127.0.0.1 at a free port, its authorisation and token endpoints at the
// paths of the service under test. With --invalid-grant every token
// request is refused as a spent code is. Prints its port once it listens.
import { OAuth2Server } from 'oauth2-mock-server';
import { parseArgs } from 'node:util';

const { values } = parseArgs({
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
process.stdout.write(`${server.address().port}\n`);
