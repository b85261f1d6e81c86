// An OpenID provider on 127.0.0.1 for the sign-in tests. It listens on a free port, prints
// "ISSUER <url>" and then one JSON line per token grant and end-session request. The client
// "brivon-app" is public and native, with PKCE required and refresh tokens; login and consent of
// the one test account complete by themselves. The Apple grant accepts the identity token
// "test-apple-identity-token".
import { generateKeyPairSync } from 'node:crypto';
import http from 'node:http';

import Provider, { errors } from 'oidc-provider';

const appleGrant = 'urn:ietf:params:oauth:grant-type:apple_identity_token';
const appleToken = 'test-apple-identity-token';
const scopes = 'openid profile email phone';

const accounts = {
  'user-1': { email: 'ana@example.test', email_verified: true, name: 'Ana Teste', locale: 'pt-BR' },
  'apple-1': { email: 'apple@example.test', email_verified: true, name: 'Maçã Teste', locale: 'it' },
};

function report(record) {
  process.stdout.write(`${JSON.stringify(record)}\n`);
}

const { privateKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });

const server = http.createServer();
await new Promise((resolve) => { server.listen(0, '127.0.0.1', resolve); });
const issuer = `http://127.0.0.1:${server.address().port}`;

const provider = new Provider(issuer, {
  clients: [{
    client_id: 'brivon-app',
    application_type: 'native',
    token_endpoint_auth_method: 'none',
    redirect_uris: ['app.brivon.brivon://oauth/callback'],
    post_logout_redirect_uris: ['app.brivon.brivon://oauth/logout'],
    grant_types: ['authorization_code', 'refresh_token', appleGrant],
    response_types: ['code'],
  }],
  jwks: { keys: [{ ...privateKey.export({ format: 'jwk' }), use: 'sig', alg: 'RS256', kid: 'test' }] },
  claims: {
    openid: ['sub'],
    email: ['email', 'email_verified'],
    profile: ['name', 'locale'],
    phone: ['phone_number'],
  },
  // Every claim of the granted scopes goes into the ID token, as the app reads them from there.
  conformIdTokenClaims: false,
  cookies: { keys: ['brivon-test-cookie-key'] },
  pkce: { required: () => true },
  issueRefreshToken: async (ctx, client) => client.grantTypeAllowed('refresh_token'),
  findAccount: async (ctx, id) => (accounts[id] ? {
    accountId: id,
    claims: async () => ({ sub: id, ...accounts[id] }),
  } : undefined),
  interactions: { url: (ctx, interaction) => `/interaction/${interaction.uid}` },
  features: { devInteractions: { enabled: false } },
  ttl: { AccessToken: 3600, IdToken: 3600, RefreshToken: 86400, Grant: 86400, Interaction: 600, Session: 86400 },
});

async function grantFor(accountId, clientId) {
  const grant = new provider.Grant({ accountId, clientId });
  grant.addOIDCScope(scopes);
  return grant.save();
}

// Login, then consent, answered at once for the test account.
async function interact(req, res) {
  const details = await provider.interactionDetails(req, res);
  if (details.prompt.name === 'login') {
    await provider.interactionFinished(req, res, { login: { accountId: 'user-1' } }, { mergeWithLastSubmission: false });
    return;
  }
  const grantId = details.grantId ?? await grantFor(details.session.accountId, details.params.client_id);
  await provider.interactionFinished(req, res, { consent: { grantId } }, { mergeWithLastSubmission: true });
}

provider.registerGrantType(appleGrant, async (ctx, next) => {
  const { client, params } = ctx.oidc;
  report({ event: 'apple', user: params.user ?? null, locale: params.locale ?? null });
  if (params.id_token !== appleToken) throw new errors.InvalidGrant('identity token not accepted');
  const accountId = 'apple-1';
  const account = await provider.Account.findAccount(ctx, accountId);
  const grantId = await grantFor(accountId, client.clientId);
  const at = new provider.AccessToken({ accountId, client, grantId, gty: 'apple', scope: scopes });
  const accessToken = await at.save();
  const rt = new provider.RefreshToken({ accountId, client, grantId, gty: 'apple', scope: scopes, rotations: 0 });
  const refreshToken = await rt.save();
  const token = new provider.IdToken(await account.claims('id_token', scopes, {}, []), { ctx });
  token.scope = scopes;
  token.set('at_hash', accessToken);
  ctx.body = {
    access_token: accessToken,
    expires_in: at.expiration,
    id_token: await token.issue({ use: 'idtoken' }),
    refresh_token: refreshToken,
    scope: scopes,
    token_type: 'Bearer',
  };
  await next();
}, ['id_token', 'user', 'locale']);

provider.on('grant.success', (ctx) => report({ event: 'grant', grant_type: ctx.oidc.params.grant_type }));
provider.on('grant.error', (ctx, error) => report({
  event: 'grant.error', grant_type: ctx.oidc.params?.grant_type ?? null, error: error.error,
}));
provider.on('end_session.success', () => report({ event: 'end_session' }));

const callback = provider.callback();
server.on('request', (req, res) => {
  if (req.url.startsWith('/interaction/')) {
    interact(req, res).catch((error) => {
      res.statusCode = 500;
      res.end(String(error));
    });
    return;
  }
  callback(req, res);
});

process.stdout.write(`ISSUER ${issuer}\n`);
// Ends with the test that started it.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
