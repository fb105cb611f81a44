// The official JavaScript SignalR client as the peer of bench/hub_throughput: connects like our
// client (WebSockets, negotiation skipped, bearer token), counts "ReceiveMessage" events and
// prints how long the stream took from its first event to its last, and the CPU time it used.
//
// Usage: node js_client.cjs <modules dir> <hub url> <access token> <events>
const { createRequire } = require('node:module');
const path = require('node:path');

const [modulesDir, hubUrl, token, eventsText] = process.argv.slice(2);
const signalR = createRequire(path.join(modulesDir, 'package.json'))('@microsoft/signalr');
const expected = Number(eventsText);

const connection = new signalR.HubConnectionBuilder()
  .withUrl(hubUrl, {
    transport: signalR.HttpTransportType.WebSockets,
    skipNegotiation: true,
    accessTokenFactory: () => token,
  })
  .configureLogging(signalR.LogLevel.Error)
  .build();

let count = 0;
let first = 0n;
let cpuAtFirst = null;
let contentChars = 0;
connection.on('ReceiveMessage', (message) => {
  // Touch the parsed payload, as a subscriber would.
  contentChars += message.content.length;
  count += 1;
  if (count === 1) {
    first = process.hrtime.bigint();
    cpuAtFirst = process.cpuUsage();
  }
  if (count === expected) {
    const elapsedMs = Number(process.hrtime.bigint() - first) / 1e6;
    const cpu = process.cpuUsage(cpuAtFirst);
    console.log(`done ${elapsedMs.toFixed(3)} ${count} ${contentChars} ${cpu.user + cpu.system}`);
    connection.stop().then(() => process.exit(0));
  }
});

connection
  .start()
  .then(() => console.log('ready'))
  .catch((error) => {
    console.error(`start failed: ${error}`);
    process.exit(1);
  });
