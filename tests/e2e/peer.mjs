// A second person for the acceptance suite: connects to the hub with the official JavaScript
// client, makes one call and prints its result as JSON.
//
// Usage: node peer.mjs <server url> <access token> <method> <JSON array of arguments>
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'conformance', 'package.json'));
const signalR = require('@microsoft/signalr');

const [url, token, method, argumentsJson] = process.argv.slice(2);
const connection = new signalR.HubConnectionBuilder()
  .withUrl(new URL('hubs/chat', url).toString(), {
    skipNegotiation: true,
    transport: signalR.HttpTransportType.WebSockets,
    accessTokenFactory: () => token,
  })
  .configureLogging(signalR.LogLevel.Error)
  .build();
try {
  await connection.start();
  const result = await connection.invoke(method, ...JSON.parse(argumentsJson));
  process.stdout.write(JSON.stringify(result ?? null));
  await connection.stop();
} catch (error) {
  process.stderr.write(String(error?.message ?? error));
  process.exit(1);
}
