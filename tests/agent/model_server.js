#!/usr/bin/env node
// A scripted stand-in for the model API that the coding agent CLI talks to.
//
//   node model_server.js SCENARIO.json RECORD.jsonl PORTFILE
//
// Listens on 127.0.0.1 (a free port, written to PORTFILE once listening) and
// answers POST /v1/messages as server-sent events. SCENARIO.json holds
// {"turns": [[block, ...], ...]}; a block is {"text": "..."} or
// {"tool": "Name", "input": {...}}. The reply to a conversation request is the
// turn numbered by how many assistant messages the request already carries, so
// a retried request gets the same answer. In texts and string inputs,
// "{{last_tool_result}}" stands for the text of the newest tool_result the
// request carries. Turns past the end answer "done". Requests without tools
// (titles, summaries, quota probes) get a short plain text. Every request body
// is appended to RECORD.jsonl as one line.
//
// Conversation requests can be made to fail instead: "fail": {"status": 429,
// "type": "rate_limit_error", "message": "...", "headers": {...}} answers every
// one with that HTTP error; "silent": true starts the event stream and then
// sends nothing more, leaving the connection open. The server exits when its parent
// closes its standard input, so a crashed test leaves nothing behind.
'use strict';
const fs = require('fs');
const http = require('http');

const [scenarioPath, recordPath, portPath] = process.argv.slice(2);
const scenario = JSON.parse(fs.readFileSync(scenarioPath, 'utf8'));
let nextId = 1;

function toolResultText(messages) {
  for (let m = messages.length - 1; m >= 0; m--) {
    const content = messages[m].content;
    if (!Array.isArray(content)) continue;
    for (let b = content.length - 1; b >= 0; b--) {
      const block = content[b];
      if (block.type !== 'tool_result') continue;
      if (typeof block.content === 'string') return block.content;
      if (Array.isArray(block.content)) {
        return block.content.map((c) => (c.type === 'text' ? c.text : '')).join('');
      }
      return '';
    }
  }
  return '';
}

function fill(value, last) {
  if (typeof value === 'string') return value.split('{{last_tool_result}}').join(last.trim());
  if (Array.isArray(value)) return value.map((v) => fill(v, last));
  if (value && typeof value === 'object') {
    const out = {};
    for (const k of Object.keys(value)) out[k] = fill(value[k], last);
    return out;
  }
  return value;
}

function replyBlocks(body) {
  const messages = Array.isArray(body.messages) ? body.messages : [];
  if (!Array.isArray(body.tools) || body.tools.length === 0) return [{ text: 'ok' }];
  const turn = messages.filter((m) => m.role === 'assistant').length;
  const turns = scenario.turns || [];
  const blocks = turn < turns.length ? turns[turn] : [{ text: 'done' }];
  return fill(blocks, toolResultText(messages));
}

function event(res, type, data) {
  res.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`);
}

function contentOf(blocks) {
  return blocks.map((b) =>
    b.tool
      ? { type: 'tool_use', id: `toolu_${nextId++}`, name: b.tool, input: b.input || {} }
      : { type: 'text', text: b.text });
}

function streamReply(res, model, content) {
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
  const usage = { input_tokens: 10, output_tokens: 1, cache_creation_input_tokens: 0, cache_read_input_tokens: 0 };
  event(res, 'message_start', {
    message: { id: `msg_${nextId++}`, type: 'message', role: 'assistant', model, content: [],
               stop_reason: null, stop_sequence: null, usage } });
  content.forEach((block, index) => {
    if (block.type === 'tool_use') {
      event(res, 'content_block_start', { index, content_block: { ...block, input: {} } });
      event(res, 'content_block_delta', {
        index, delta: { type: 'input_json_delta', partial_json: JSON.stringify(block.input) } });
    } else {
      event(res, 'content_block_start', { index, content_block: { type: 'text', text: '' } });
      event(res, 'content_block_delta', { index, delta: { type: 'text_delta', text: block.text } });
    }
    event(res, 'content_block_stop', { index });
  });
  const stop = content.some((b) => b.type === 'tool_use') ? 'tool_use' : 'end_turn';
  event(res, 'message_delta', { delta: { stop_reason: stop, stop_sequence: null }, usage: { output_tokens: 5 } });
  event(res, 'message_stop', {});
  res.end();
}

function plainReply(res, model, content) {
  const stop = content.some((b) => b.type === 'tool_use') ? 'tool_use' : 'end_turn';
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end(JSON.stringify({ id: `msg_${nextId++}`, type: 'message', role: 'assistant', model, content,
                           stop_reason: stop, stop_sequence: null,
                           usage: { input_tokens: 10, output_tokens: 5 } }));
}

function failReply(res, fail) {
  res.writeHead(fail.status, { 'content-type': 'application/json', ...(fail.headers || {}) });
  res.end(JSON.stringify({ type: 'error', error: { type: fail.type, message: fail.message || fail.type } }));
}

// The stream opens like any reply, then stalls: the connection stays open and silent.
const stalled = [];
function silentReply(res, model) {
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
  event(res, 'message_start', {
    message: { id: `msg_${nextId++}`, type: 'message', role: 'assistant', model, content: [],
               stop_reason: null, stop_sequence: null,
               usage: { input_tokens: 10, output_tokens: 1 } } });
  stalled.push(res);
}

function handle(req, res, raw) {
  let body = {};
  try { body = JSON.parse(raw || '{}'); } catch (e) { body = {}; }
  fs.appendFileSync(recordPath, JSON.stringify({ method: req.method, url: req.url, body }) + '\n');
  const path = req.url.split('?')[0];
  if (req.method === 'POST' && path === '/v1/messages/count_tokens') {
    res.writeHead(200, { 'content-type': 'application/json' });
    return res.end(JSON.stringify({ input_tokens: 10 }));
  }
  if (req.method !== 'POST' || path !== '/v1/messages') {
    res.writeHead(404, { 'content-type': 'application/json' });
    return res.end(JSON.stringify({ type: 'error', error: { type: 'not_found_error', message: 'none' } }));
  }
  const model = body.model || 'claude-test';
  const conversation = Array.isArray(body.tools) && body.tools.length > 0;
  if (conversation && scenario.fail) return failReply(res, scenario.fail);
  if (conversation && scenario.silent && body.stream) return silentReply(res, model);
  const content = contentOf(replyBlocks(body));
  return body.stream ? streamReply(res, model, content) : plainReply(res, model, content);
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => handle(req, res, Buffer.concat(chunks).toString('utf8')));
});
server.listen(0, '127.0.0.1', () => {
  fs.writeFileSync(`${portPath}.tmp`, String(server.address().port));
  fs.renameSync(`${portPath}.tmp`, portPath);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
