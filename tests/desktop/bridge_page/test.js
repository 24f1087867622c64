// Sends every kind of message the bridge must answer or refuse, then reports
// what came back through the "report" command.
const results = {};
const post = (channel, value) => window.webkit.messageHandlers[channel].postMessage(value);
async function record(name, channel, value) {
  try {
    results[name] = 'ok:' + (await post(channel, value));
  } catch (e) {
    results[name] = 'err:' + (e && e.message !== undefined ? e.message : String(e));
  }
}
const sleep = ms => new Promise(r => setTimeout(r, ms));

async function main() {
  await record('echo', 'ferrule', JSON.stringify({cmd: 'echo', args: {z: 1, a: [2, {y: 3, b: 4}]}}));
  await record('no_args', 'ferrule', JSON.stringify({cmd: 'echo'}));
  await record('background', 'ferrule', JSON.stringify({cmd: 'slow', args: {}}));
  await record('rejected', 'ferrule', JSON.stringify({cmd: 'fail', args: {}}));
  await record('bad_request', 'ferrule', JSON.stringify({cmd: 'bad', args: {}}));
  await record('not_json', 'ferrule', '{cmd: overview');
  await record('not_text', 'ferrule', {cmd: 'echo'});
  await record('number', 'ferrule', 42);
  await record('array', 'ferrule', '[1,2]');
  await record('no_cmd', 'ferrule', JSON.stringify({args: {}}));
  await record('cmd_not_text', 'ferrule', JSON.stringify({cmd: 7}));
  await record('set_lang', 'ferrule', JSON.stringify({cmd: 'set_lang', args: {lang: 'ja'}}));
  await record('version', 'shell', JSON.stringify({op: 'version'}));
  await record('zoom', 'shell', JSON.stringify({op: 'zoom', factor: 1.2}));
  await record('zoom_bad', 'shell', JSON.stringify({op: 'zoom', factor: 'big'}));
  await record('zoom_huge', 'shell', JSON.stringify({op: 'zoom', factor: 1e308}));
  await record('open_web', 'shell', JSON.stringify({op: 'open_url', url: 'https://example.com/opened'}));
  await record('open_file', 'shell', JSON.stringify({op: 'open_url', url: 'file:///etc/passwd'}));
  await record('open_js', 'shell', JSON.stringify({op: 'open_url', url: 'javascript:alert(1)'}));
  await record('open_not_text', 'shell', JSON.stringify({op: 'open_url', url: 5}));
  await record('unknown_op', 'shell', JSON.stringify({op: 'explode'}));
  await record('no_op', 'shell', JSON.stringify({}));
  await record('drag', 'shell', JSON.stringify({op: 'drag'}));
  // Many answers from background threads at once, each to its own Promise.
  const many = await Promise.all([...Array(20).keys()].map(i =>
      post('ferrule', JSON.stringify({cmd: 'slow', args: {i}}))));
  results.many = many.every(t => t === '{"z":1,"a":2}') ? 'all' : many.join('|');
  // Batches, as the page's refresh sends them: every answer with its digest, and an answer
  // the page holds (its digest sent as "seen") as the digest alone.
  const first = await post('batch', JSON.stringify([
    {cmd: 'echo', args: {n: 1}}, {cmd: 'kept'}, {cmd: 'fail', args: {}}, {cmd: 'slow', args: {}}
  ]));
  results.batch_first = first;
  const held = JSON.parse(first);
  results.batch_again = await post('batch', JSON.stringify([
    {cmd: 'echo', args: {n: 1}, seen: held[0].etag}, {cmd: 'kept', seen: held[1].etag},
    {cmd: 'fail', args: {}, seen: held[2].etag}, {cmd: 'echo', args: {n: 2}, seen: held[0].etag}
  ]));
  await record('batch_empty', 'batch', '[]');
  await record('batch_not_json', 'batch', '[{cmd: ');
  await record('batch_no_cmd', 'batch', JSON.stringify([{args: {}}]));
  await record('batch_not_text', 'batch', [{cmd: 'echo'}]);
  // Attempts to leave the page, one at a time (a later navigation would cancel
  // an earlier one before it is decided): all refused; web links go to the
  // opener instead.
  location.href = 'https://example.com/navigated';
  await sleep(300);
  // Without a user's gesture this new window is blocked before any policy.
  const link = document.createElement('a');
  link.href = 'https://example.com/new-window';
  link.target = '_blank';
  document.body.appendChild(link);
  link.click();
  await sleep(300);
  location.href = 'file:///etc/passwd';
  await sleep(300);
  location.href = 'ferrule://app.evil/index.html';
  await sleep(300);
  location.href = 'javascript:void(0)';
  await sleep(300);
  results.zoom_level = String(document.body.clientWidth > 0);
  results.inline_script = String(window.inlineRan === true);
  results.location = location.href;
  await post('ferrule', JSON.stringify({cmd: 'report', args: results}));
}
main();
