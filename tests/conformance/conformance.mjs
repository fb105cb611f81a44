// Runs the official JavaScript SignalR client against vesk-devserver: signs in over REST, connects
// three clients over WebSockets without negotiation, invokes every hub method and checks that
// every event arrives with the expected argument order and payload shapes.
//
// Usage: node conformance.mjs <path to vesk-devserver>
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import * as signalR from '@microsoft/signalr';

const serverBinary = process.argv[2];
if (!serverBinary) {
  console.error('usage: node conformance.mjs <vesk-devserver>');
  process.exit(2);
}
const PASSWORD = 'Demo@123';
const WAIT_MS = 8000;

let failures = 0;
let checks = 0;
function check(condition, what) {
  checks += 1;
  if (!condition) {
    failures += 1;
    console.error(`FAIL: ${what}`);
  }
}
function fatal(what) {
  throw new Error(what);
}

// ---- payload shapes

const isText = (v) => typeof v === 'string';
const isInt = (v) => Number.isInteger(v);
const isBool = (v) => typeof v === 'boolean';

function checkAttachment(a, where) {
  check(a && typeof a === 'object', `${where}: attachment is an object`);
  if (!a) return;
  check(isText(a.id) && a.id.length > 0, `${where}: attachment.id`);
  check(isText(a.fileName), `${where}: attachment.fileName`);
  check(isText(a.contentType) && a.contentType.includes('/'), `${where}: attachment.contentType`);
  check(isText(a.url) && /^https?:\/\//.test(a.url), `${where}: attachment.url is absolute`);
  check(isInt(a.sizeBytes), `${where}: attachment.sizeBytes is an integer`);
}

function checkMessage(m, where) {
  check(m && typeof m === 'object' && !Array.isArray(m), `${where}: message is an object`);
  if (!m) return;
  for (const key of ['id', 'conversationId', 'senderId', 'senderName', 'senderAvatarUrl', 'content', 'sentAt'])
    check(isText(m[key]), `${where}: message.${key} is text`);
  check(isInt(m.type) && m.type >= 0 && m.type <= 3, `${where}: message.type is 0..3`);
  check(!Number.isNaN(Date.parse(m.sentAt)) && m.sentAt.endsWith('Z'), `${where}: message.sentAt is ISO UTC`);
  check(isBool(m.isEdited) && isBool(m.isDeleted), `${where}: message flags are booleans`);
  check(Array.isArray(m.reactions), `${where}: message.reactions is a list`);
  for (const r of m.reactions ?? []) {
    check(isText(r.emoji) && isInt(r.count) && isBool(r.hasReacted), `${where}: reaction summary shape`);
  }
  check(m.attachment === null || typeof m.attachment === 'object', `${where}: message.attachment object or null`);
  if (m.attachment) checkAttachment(m.attachment, where);
  check(m.replyToMessageId === null || isText(m.replyToMessageId), `${where}: replyToMessageId text or null`);
}

function checkMember(p, where) {
  check(isText(p.userId) && isText(p.displayName) && isText(p.avatarUrl) && isBool(p.isAdmin),
    `${where}: member shape`);
}

function checkConversation(c, where) {
  check(c && typeof c === 'object', `${where}: conversation is an object`);
  if (!c) return;
  check(isText(c.id) && c.id.length > 0, `${where}: conversation.id`);
  check(isText(c.name) && isText(c.avatarUrl), `${where}: conversation name and avatarUrl`);
  check(c.type === 0 || c.type === 1, `${where}: conversation.type is 0 or 1`);
  check(Array.isArray(c.participants), `${where}: conversation.participants is a list`);
  for (const p of c.participants ?? []) checkMember(p, where);
  check(c.lastMessage === null || typeof c.lastMessage === 'object', `${where}: lastMessage object or null`);
  if (c.lastMessage) checkMessage(c.lastMessage, `${where} lastMessage`);
  check(isInt(c.unreadCount), `${where}: unreadCount is an integer`);
  check(isBool(c.isLocked), `${where}: isLocked is a boolean`);
}

function checkReaction(r, where) {
  for (const key of ['messageId', 'conversationId', 'userId', 'emoji', 'previousEmoji'])
    check(isText(r[key]), `${where}: reaction.${key} is text`);
  check(isBool(r.isRemove), `${where}: reaction.isRemove is a boolean`);
}

// ---- server and REST

async function startServer() {
  const child = spawn(serverBinary, ['--port', '0', '--demo', '--test-hooks', '--chunk-size', '1024'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const baseUrl = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('server did not start')), 60000);
    lines.on('line', (line) => {
      const match = /^listening (\S+)/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
  return { child, baseUrl };
}

async function rest(baseUrl, method, path, { token, json, form } = {}) {
  const headers = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  let body;
  if (json !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(json);
  } else if (form) {
    body = form;
  }
  const response = await fetch(new URL(path, baseUrl), { method, headers, body });
  const text = await response.text();
  let data = null;
  try {
    data = text ? JSON.parse(text) : null;
  } catch {
    data = text;
  }
  return { status: response.status, data };
}

async function signIn(baseUrl, username) {
  const { status, data } = await rest(baseUrl, 'POST', 'api/auth/login', { json: { username, password: PASSWORD } });
  if (status !== 200) fatal(`login ${username}: ${status}`);
  for (const key of ['accessToken', 'refreshToken', 'userId', 'displayName', 'avatarUrl'])
    check(isText(data[key]), `login answer has text ${key}`);
  return data;
}

// ---- hub clients

const EVENTS = ['ReceiveMessage', 'MessageEdited', 'MessageDeleted', 'PinnedMessagesChanged', 'UserTyping',
  'UserStoppedTyping', 'ConversationCreated', 'AddedToConversation', 'RemovedFromConversation',
  'ConversationLockChanged', 'ReactionUpdated', 'UserOnline', 'UserOffline'];

class Client {
  constructor(baseUrl, session) {
    this.session = session;
    this.events = [];
    this.waiters = [];
    this.connection = new signalR.HubConnectionBuilder()
      .withUrl(new URL('hubs/chat', baseUrl).toString(), {
        transport: signalR.HttpTransportType.WebSockets,
        skipNegotiation: true,
        accessTokenFactory: () => session.accessToken,
      })
      .configureLogging(signalR.LogLevel.Error)
      .build();
    for (const name of EVENTS) {
      this.connection.on(name, (...args) => {
        this.events.push({ name, args });
        this.waiters = this.waiters.filter((w) => !w.try());
      });
    }
  }
  get id() { return this.session.userId; }
  start() { return this.connection.start(); }
  stop() { return this.connection.stop(); }
  invoke(method, ...args) { return this.connection.invoke(method, ...args); }

  // Resolves with the first recorded event (from `since`) named `name` for which `match` holds.
  waitFor(name, match = () => true, since = 0) {
    const find = () => this.events.slice(since).find((e) => e.name === name && match(...e.args));
    return new Promise((resolve, reject) => {
      const waiter = {
        try: () => {
          const hit = find();
          if (hit) {
            clearTimeout(waiter.timer);
            resolve(hit.args);
          }
          return Boolean(hit);
        },
      };
      if (waiter.try()) return;
      waiter.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`${this.session.username}: no ${name} within ${WAIT_MS} ms`));
      }, WAIT_MS);
      this.waiters.push(waiter);
    });
  }
  mark() { return this.events.length; }
  count(name, since = 0) { return this.events.slice(since).filter((e) => e.name === name).length; }
}

async function expectRejected(promise, what) {
  try {
    await promise;
    check(false, `${what} is refused`);
  } catch (error) {
    check(String(error.message).length > 0, `${what} is refused with an error`);
  }
}

async function main() {
  const { child, baseUrl } = await startServer();
  try {
    await run(baseUrl);
  } finally {
    child.kill('SIGTERM');
  }
  console.log(`${checks} checks, ${failures} failures`);
  process.exit(failures === 0 ? 0 : 1);
}

async function run(baseUrl) {
  const sessions = {
    an: await signIn(baseUrl, 'demo'),
    binh: await signIn(baseUrl, 'binh.tran'),
    chi: await signIn(baseUrl, 'chi.le'),
  };
  const an = new Client(baseUrl, sessions.an);
  const binh = new Client(baseUrl, sessions.binh);
  const chi = new Client(baseUrl, sessions.chi);

  // Presence on first connection.
  await an.start();
  await binh.start();
  await chi.start();
  await an.waitFor('UserOnline', (id) => id === binh.id);
  await an.waitFor('UserOnline', (id) => id === chi.id);
  const online = await rest(baseUrl, 'GET', 'api/users/online', { token: an.session.accessToken });
  check(Array.isArray(online.data) && online.data.includes(binh.id), 'api/users/online lists the connected user');

  // OpenDirectConversation answers a conversation object.
  const direct = await an.invoke('OpenDirectConversation', binh.id);
  checkConversation(direct, 'OpenDirectConversation');
  check(direct.type === 0 && direct.name === binh.session.displayName, 'direct conversation named after the other');
  const cid = direct.id;

  // SendMessage: echoed to every member, the sender too.
  let since = { an: an.mark(), binh: binh.mark() };
  await an.invoke('SendMessage', { conversationId: cid, content: 'Xin chào Bình', type: 0, replyToMessageId: null });
  const [sent] = await binh.waitFor('ReceiveMessage', (m) => m.content === 'Xin chào Bình', since.binh);
  await an.waitFor('ReceiveMessage', (m) => m.content === 'Xin chào Bình', since.an);
  checkMessage(sent, 'ReceiveMessage');
  check(sent.senderId === an.id && sent.conversationId === cid && sent.type === 0, 'ReceiveMessage fields');

  // A reply carries the replied message's sender and text.
  await binh.invoke('SendMessage', { conversationId: cid, content: 'Chào anh', type: 0, replyToMessageId: sent.id });
  const [reply] = await an.waitFor('ReceiveMessage', (m) => m.content === 'Chào anh');
  check(reply.replyToMessageId === sent.id && reply.replyToContent === 'Xin chào Bình'
    && reply.replyToSenderName === an.session.displayName, 'reply fields');

  // Read marks reset the caller's unread count (sending marks one's own conversation read).
  let list = await rest(baseUrl, 'GET', 'api/conversations', { token: an.session.accessToken });
  check(list.data.find((c) => c.id === cid)?.unreadCount === 1, 'unread count before MarkConversationRead');
  await an.invoke('MarkConversationRead', cid);
  list = await rest(baseUrl, 'GET', 'api/conversations', { token: an.session.accessToken });
  check(list.data.find((c) => c.id === cid)?.unreadCount === 0, 'unread count after MarkConversationRead');
  for (const c of list.data) checkConversation(c, 'api/conversations');

  // EditMessage: only by the sender.
  await an.invoke('EditMessage', { messageId: sent.id, conversationId: cid, newContent: 'Xin chào Bình!' });
  const [edited] = await binh.waitFor('MessageEdited', (m) => m.id === sent.id);
  checkMessage(edited, 'MessageEdited');
  check(edited.isEdited === true && edited.content === 'Xin chào Bình!', 'MessageEdited carries the new text');
  await expectRejected(binh.invoke('EditMessage', { messageId: sent.id, conversationId: cid, newContent: 'x' }),
    "editing someone else's message");

  // ToggleReaction: add, replace (previousEmoji), withdraw (isRemove).
  await binh.invoke('ToggleReaction', { messageId: sent.id, conversationId: cid, emoji: '👍' });
  let [reaction] = await an.waitFor('ReactionUpdated', (r) => r.emoji === '👍' && !r.isRemove);
  checkReaction(reaction, 'ReactionUpdated');
  check(reaction.userId === binh.id && reaction.previousEmoji === '' && reaction.messageId === sent.id,
    'first reaction has no previous emoji');
  await binh.invoke('ToggleReaction', { messageId: sent.id, conversationId: cid, emoji: '❤️' });
  [reaction] = await an.waitFor('ReactionUpdated', (r) => r.emoji === '❤️' && !r.isRemove);
  check(reaction.previousEmoji === '👍', 'a different emoji replaces the previous one');
  await binh.invoke('ToggleReaction', { messageId: sent.id, conversationId: cid, emoji: '❤️' });
  [reaction] = await an.waitFor('ReactionUpdated', (r) => r.isRemove);
  check(reaction.emoji === '❤️' && reaction.previousEmoji === '❤️', 'the same emoji again withdraws it');

  // Pins: the whole pinned list each time.
  await an.invoke('PinMessage', sent.id, cid);
  let [pinCid, pinned] = await binh.waitFor('PinnedMessagesChanged', (c, list2) => c === cid && list2.length === 1);
  check(pinCid === cid && pinned[0].id === sent.id, 'PinnedMessagesChanged(conversationId, [message])');
  checkMessage(pinned[0], 'PinnedMessagesChanged');
  const pinnedRest = await rest(baseUrl, 'GET', `api/conversations/${cid}/pinned-messages`,
    { token: binh.session.accessToken });
  check(pinnedRest.data.length === 1 && pinnedRest.data[0].id === sent.id, 'pinned-messages over REST');
  await an.invoke('UnpinMessage', sent.id, cid);
  [pinCid, pinned] = await binh.waitFor('PinnedMessagesChanged', (c, list2) => c === cid && list2.length === 0);
  check(Array.isArray(pinned), 'unpinning sends the empty list');

  // Typing notices go to the other members only.
  since = { an: an.mark() };
  await an.invoke('StartTyping', cid);
  const [typingCid, typingName] = await binh.waitFor('UserTyping');
  check(typingCid === cid && typingName === an.session.displayName, 'UserTyping(conversationId, displayName)');
  await an.invoke('StopTyping', cid);
  const [stopCid, stopName] = await binh.waitFor('UserStoppedTyping');
  check(stopCid === cid && stopName === an.session.displayName, 'UserStoppedTyping(conversationId, displayName)');
  check(an.count('UserTyping', since.an) === 0, 'the typist gets no UserTyping');

  // A file in one request, then announced on the hub.
  const form = new FormData();
  form.append('file', new Blob(['báo cáo'], { type: 'text/plain' }), 'bao-cao.txt');
  form.append('conversationId', cid);
  const upload = await rest(baseUrl, 'POST', 'api/files/upload', { token: an.session.accessToken, form });
  check(upload.status === 200, `single upload answers 200 (got ${upload.status})`);
  checkAttachment(upload.data, 'api/files/upload');
  await an.invoke('NotifyFileUploaded', cid, upload.data);
  const [fileMessage] = await binh.waitFor('ReceiveMessage', (m) => m.type === 2);
  checkMessage(fileMessage, 'file message');
  check(fileMessage.attachment?.id === upload.data.id, 'file message carries the attachment');
  const served = await fetch(fileMessage.attachment.url);
  check(served.status === 200 && (await served.text()) === 'báo cáo', 'the attachment url serves the bytes');

  // A chunked upload (the server offers 1024-byte chunks in this run).
  const bytes = new Uint8Array(2500).map((_, i) => i % 251);
  const init = await rest(baseUrl, 'POST', 'api/files/upload/init', {
    token: an.session.accessToken,
    json: { conversationId: cid, fileName: 'du-lieu.bin', contentType: 'application/octet-stream', fileSize: 2500 },
  });
  check(isText(init.data?.uploadId) && init.data?.chunkSize === 1024, 'init answers uploadId and chunkSize');
  for (let index = 0, offset = 0; offset < bytes.length; index += 1, offset += 1024) {
    const chunkForm = new FormData();
    chunkForm.append('chunk', new Blob([bytes.slice(offset, offset + 1024)]), 'chunk.bin');
    chunkForm.append('uploadId', init.data.uploadId);
    chunkForm.append('chunkIndex', String(index));
    const chunk = await rest(baseUrl, 'POST', 'api/files/upload/chunk', { token: an.session.accessToken, form: chunkForm });
    check(chunk.status === 200, `chunk ${index} accepted (got ${chunk.status})`);
  }
  const complete = await rest(baseUrl, 'POST', 'api/files/upload/complete',
    { token: an.session.accessToken, json: { uploadId: init.data.uploadId } });
  checkAttachment(complete.data, 'api/files/upload/complete');
  check(complete.data?.sizeBytes === 2500, 'completed attachment has the full size');

  // DeleteMessage: (messageId, conversationId).
  await an.invoke('DeleteMessage', sent.id, cid);
  const [deletedId, deletedCid] = await binh.waitFor('MessageDeleted');
  check(deletedId === sent.id && deletedCid === cid, 'MessageDeleted(messageId, conversationId)');
  await expectRejected(binh.invoke('DeleteMessage', reply.id, 'not-an-id'), 'deleting with a bad conversation id');

  // Groups.
  since = { binh: binh.mark() };
  const group = await an.invoke('CreateGroup', { groupName: 'Nhóm kiểm thử', memberIds: [binh.id] });
  checkConversation(group, 'CreateGroup');
  check(group.type === 1 && group.participants.length === 2, 'CreateGroup answers the new group');
  const [created] = await binh.waitFor('ConversationCreated', (c) => c.id === group.id, since.binh);
  checkConversation(created, 'ConversationCreated');
  const [systemMessage] = await binh.waitFor('ReceiveMessage', (m) => m.conversationId === group.id && m.type === 3);
  check(systemMessage.senderId === an.id, 'group creation posts a system message by the creator');

  await an.invoke('RenameGroup', group.id, 'Nhóm kiểm thử 2');
  const [renamed] = await binh.waitFor('AddedToConversation', (c) => c.id === group.id && c.name === 'Nhóm kiểm thử 2');
  checkConversation(renamed, 'AddedToConversation after rename');
  await expectRejected(binh.invoke('RenameGroup', group.id, 'Không được'), 'renaming by a non-administrator');

  await an.invoke('AddMemberToGroup', group.id, chi.id);
  const [added] = await chi.waitFor('AddedToConversation', (c) => c.id === group.id);
  check(added.participants.length === 3, 'the added member gets the group with three members');

  await an.invoke('SetGroupAdmin', group.id, binh.id);
  await binh.waitFor('AddedToConversation',
    (c) => c.id === group.id && c.participants.some((p) => p.userId === binh.id && p.isAdmin));

  await binh.invoke('RemoveMemberFromGroup', group.id, chi.id);
  const [removedId] = await chi.waitFor('RemovedFromConversation');
  check(removedId === group.id, 'RemovedFromConversation(conversationId)');
  await expectRejected(chi.invoke('SendMessage', { conversationId: group.id, content: 'x', type: 0, replyToMessageId: null }),
    'sending to a group one was removed from');

  await binh.invoke('LeaveGroup', group.id);
  await binh.waitFor('RemovedFromConversation', (id) => id === group.id);
  await an.waitFor('ReceiveMessage', (m) => m.conversationId === group.id && m.type === 3 && m.senderId === binh.id);

  // Locked groups refuse sends.
  const lock = await rest(baseUrl, 'POST', 'api/_test/conversations/lock', { json: { conversationId: group.id, locked: true } });
  check(lock.status === 204, 'lock hook answers 204');
  const [lockCid, locked] = await an.waitFor('ConversationLockChanged');
  check(lockCid === group.id && locked === true, 'ConversationLockChanged(conversationId, true)');
  await expectRejected(an.invoke('SendMessage', { conversationId: group.id, content: 'x', type: 0, replyToMessageId: null }),
    'sending to a locked group');

  // Not a member: refused.
  await expectRejected(an.invoke('SendMessage', { conversationId: '12', content: 'x', type: 0, replyToMessageId: null }),
    'sending to a conversation one is not in');

  // Presence on last disconnection.
  await binh.stop();
  const [offline] = await an.waitFor('UserOffline', (id) => id === binh.id);
  check(offline === binh.id, 'UserOffline(userId)');
  await an.stop();
  await chi.stop();
}

main().catch((error) => {
  console.error(`FAIL: ${error.message}`);
  process.exit(1);
});
