'use strict';
// Every Chinese text the page passes to `t` has exactly one catalogue entry, with English and
// Japanese that keep its placeholders. Texts are found in the page's scripts as string
// literals inside the first argument of t(...) (so both texts of a condition count); texts
// that reach `t` through a variable are listed in VIA_VARIABLES.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const PAGE = path.join(__dirname, '..', '..', 'page');

// Texts handed to `t` through variables or data, not as literals at the call.
const VIA_VARIABLES = [
  // decision options of sheets (stored in Chinese, shown translated)
  '同意做', '不做', '通过', '不通过',
  // the four static texts of index.html (applyStatic)
  '自动运行', '按各任务的定时执行', '铁箍 · 自动写代码机器人', '设置',
  // run status labels (STATUS)
  '处理中', '已完成', '失败', '超时', '已停止',
  // sidebar items (navItem)
  '待确认', '待验收', '正在运行', '运行记录', '项目', '回收站', '已决定',
  // the shortcut list (lists.js SHORTCUTS)
  '在列表里上下移动', '打开选中的一项', '同意做 / 通过', '不做 / 不通过', '下一张单子', '勾选 / 取消勾选',
  '全选列表里的单子', '勾选一段', '立即执行（任务页）', '筛选列表', '列表边缘：调宽调窄列表', '保存', '显示快捷键',
  // filter placeholders (applyStatic)
  '筛选任务', '筛选', '任务',
];

function pageScripts() {
  const files = fs.readdirSync(PAGE).filter((f) => f.endsWith('.js'));
  for (const f of fs.readdirSync(path.join(PAGE, 'views'))) if (f.endsWith('.js')) files.push(path.join('views', f));
  return files.map((f) => ({ file: f, text: fs.readFileSync(path.join(PAGE, f), 'utf8') }));
}

/** The catalogue as the page builds it. */
function loadDict() {
  const ctx = { document: { documentElement: {} } };
  vm.createContext(ctx);
  vm.runInContext(fs.readFileSync(path.join(PAGE, 'i18n.js'), 'utf8') + '\nthis.DICT = DICT;', ctx);
  return ctx.DICT;
}

/** Reads a quoted literal starting at s[i]; returns [value, index after it] or null. */
function readString(s, i) {
  const q = s[i];
  let out = '';
  let j = i + 1;
  for (; j < s.length && s[j] !== q; j++) {
    if (q === '`' && s[j] === '$' && s[j + 1] === '{') return [null, skipTemplate(s, i)];
    if (s[j] === '\\') {
      j++;
      out += { n: '\n', t: '\t' }[s[j]] ?? s[j];
    } else out += s[j];
  }
  return [out, j + 1];
}

function skipTemplate(s, i) {
  let depth = 0;
  for (let j = i + 1; j < s.length; j++) {
    if (s[j] === '\\') j++;
    else if (s[j] === '$' && s[j + 1] === '{') depth++, j++;
    else if (s[j] === '}' && depth) depth--;
    else if (s[j] === '`' && !depth) return j + 1;
  }
  return s.length;
}

/** The string literals in the first argument of every call of t(...). */
function textsPassedToT(src) {
  const found = [];
  const re = /(?<![\w$.])t\(/g;
  let m;
  while ((m = re.exec(src))) {
    let i = m.index + 2;
    let depth = 0;
    for (; i < src.length; i++) {
      const c = src[i];
      if (c === "'" || c === '"' || c === '`') {
        const [value, next] = readString(src, i);
        // A literal compared with something (x === 'accept' ? ...) is no text to show.
        const prev = src.slice(0, i).trimEnd().slice(-1);
        const after = src.slice(next).trimStart();
        const compared = prev === '=' || /^[=!]=/.test(after);
        if (value !== null && !compared) found.push(value);
        i = next - 1;
      } else if (c === '(' || c === '[' || c === '{') depth++;
      else if (c === ')' || c === ']' || c === '}') {
        if (depth === 0) break;
        depth--;
      } else if (c === ',' && depth === 0) break;
    }
  }
  return found;
}

const placeholders = (s) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

test('every text passed to t has a catalogue entry', () => {
  const dict = loadDict();
  const missing = [];
  for (const { file, text } of pageScripts()) {
    for (const s of textsPassedToT(text)) if (!(s in dict)) missing.push(`${file}: ${s}`);
  }
  for (const s of VIA_VARIABLES) if (!(s in dict)) missing.push(`(variable): ${s}`);
  assert.deepStrictEqual(missing, []);
});

test('catalogue entries keep their placeholders in both translations', () => {
  const bad = [];
  for (const [zh, pair] of Object.entries(loadDict())) {
    if (!Array.isArray(pair) || pair.length !== 2 || pair.some((x) => typeof x !== 'string' || x === '')) {
      bad.push(`${zh}: not [English, Japanese]`);
      continue;
    }
    for (const tr of pair) if (String(placeholders(tr)) !== String(placeholders(zh))) bad.push(`${zh} -> ${tr}`);
  }
  assert.deepStrictEqual(bad, []);
});

test('catalogue has each key once in the source', () => {
  const src = fs.readFileSync(path.join(PAGE, 'i18n.js'), 'utf8');
  const body = src.slice(src.indexOf('const DICT = {'), src.indexOf('\n};'));
  const keys = [...body.matchAll(/^\s*'((?:[^'\\]|\\.)*)':/gm)].map((m) => m[1]);
  const dup = keys.filter((k, i) => keys.indexOf(k) !== i);
  assert.deepStrictEqual(dup, []);
});

test('the scanner finds literals in conditions and skips variables', () => {
  const cases = [
    [`t('甲')`, ['甲']],
    [`t(x ? '甲' : "乙", { n: 1 })`, ['甲', '乙']],
    [`t(label)`, []],
    [`it('x'); st('y'); a.t('z')`, []],
    [`t('{m} 分', { m })`, ['{m} 分']],
    [`t(kind === 'accept' ? '甲' : '乙')`, ['甲', '乙']],
    [`t('x' !== k ? '甲' : '乙')`, ['甲', '乙']],
  ];
  for (const [src, want] of cases) assert.deepStrictEqual(textsPassedToT(src), want, src);
});

// ---------------------------------------------------------------------------------------------
// Wording across the page's catalogue and the server's (src/i18n/catalogue.cpp): every text as
// [zh, en, ja], with where it comes from.

const ROOT = path.join(__dirname, '..', '..');

function serverCatalogue() {
  const src = fs.readFileSync(path.join(ROOT, 'src', 'i18n', 'catalogue.cpp'), 'utf8');
  return [...src.matchAll(/\{R"~\(([\s\S]*?)\)~", R"~\(([\s\S]*?)\)~", R"~\(([\s\S]*?)\)~"\}/g)].map((m) => ({ from: 'server', texts: [m[1], m[2], m[3]] }));
}

function allTexts() {
  const page = Object.entries(loadDict()).map(([zh, [en, ja]]) => ({ from: 'page', texts: [zh, en, ja] }));
  return [...page, ...serverCatalogue()];
}

test('the server catalogue is read whole', () => {
  assert.ok(serverCatalogue().length > 100, 'the pattern still matches the catalogue');
});

test('wording rules hold in all three languages', () => {
  // English counts: a number placed before a plural noun reads "1 minutes"; say "{n} min" or
  // "minutes: {n}" instead. Listed texts only ever count two or more.
  const MORE_THAN_ONE = new Set(['{n} 张已记录「{d}」', '{n} 张单子在等你']);
  const PLURAL = /\{\w+\} (minutes|seconds|hours|days|weeks|tasks|runs|sheets|items|projects|files|tokens|turns|times)\b/;
  const rules = [
    { what: 'English plural after a count', check: ([zh, en]) => MORE_THAN_ONE.has(zh) || !PLURAL.test(en) },
    // "TB" alone means nothing to most readers: a text that says it also names Teambition.
    { what: 'TB without Teambition', check: (texts) => texts.every((s) => !/\bTB\b/.test(s) || s.includes('Teambition')) },
    // The Chinese and Japanese interfaces say API 密钥 / API キー, not the English "API Key".
    { what: 'untranslated API Key', check: ([zh, , ja]) => !/API Key/i.test(zh) && !/API Key/i.test(ja) },
    // One example project in every language: 青瓦 in Chinese, Qingwa in English and Japanese.
    { what: 'example name differs', check: ([zh, en, ja]) => !zh.includes('青瓦') || (en.includes('Qingwa') && ja.includes('Qingwa') && !ja.includes('青瓦')) },
    { what: 'two example project names', check: (texts) => !texts.some((s) => /Corvane/.test(s)) },
  ];
  const bad = [];
  for (const { from, texts } of allTexts()) {
    for (const r of rules) if (!r.check(texts)) bad.push(`${r.what} (${from}): ${texts.join(' | ')}`);
  }
  assert.deepStrictEqual(bad, []);
});

test("ferrule's own run texts that the server keeps untranslated have page entries worded as the server's", () => {
  // The texts src/run, src/stream and src/app hand over with their source (own_ending, a step's
  // Source, a failed launch, the interruption text).
  const files = ['src/run/ending.cpp', 'src/run/launcher.cpp', 'src/run/worker.cpp', 'src/stream/stream.cpp', 'src/app/startup.cpp'];
  const keys = new Set();
  for (const f of files) {
    const src = fs.readFileSync(path.join(ROOT, f), 'utf8');
    const patterns = [/own_ending\(\s*"[a-z]+",\s*"([^"]+)"/g, /Source\{"([^"]+)"/g, /failed\("([^"]+)"/g, /(?:INTERRUPTED|interrupted) = "([^"]+)"/g];
    for (const re of patterns) for (const m of src.matchAll(re)) keys.add(m[1]);
  }
  assert.ok(keys.size >= 20, `found ${keys.size} texts`);
  const dict = loadDict();
  const server = new Map(serverCatalogue().map(({ texts: [zh, en, ja] }) => [zh, [en, ja]]));
  const bad = [];
  for (const k of keys) {
    if (!(k in dict)) bad.push(`no page entry: ${k}`);
    else if (String(dict[k]) !== String(server.get(k))) bad.push(`worded otherwise than the server: ${k}`);
  }
  assert.deepStrictEqual(bad, []);
});
