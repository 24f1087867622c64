'use strict';
// The body of the sheet shown. The sheet lists carry no bodies (a workspace may hold thousands
// of sheets, some of megabytes): the body of the one sheet shown is read on its own, when it is
// first shown and on every refresh (in web mode an unchanged body travels as its digest only).

// from: the answer text the body was read from (none when the page changed it).
const SHEET_BODY = { key: null, body: null, loading: null, html: null, drawnFor: null, from: null };
drawnFrom(() => [SHEET_BODY.key, SHEET_BODY.body, SHEET_BODY.html, SHEET_BODY.loading]);

const sheetBodyKey = (kind, file) => kind + '\u0000' + file;

/** The body held for sheet `p` of `kind`; null until it has been read. */
function sheetBody(kind, p) {
  return SHEET_BODY.key === sheetBodyKey(kind, p.file) ? SHEET_BODY.body : null;
}

/** Replaces the held body of sheet `p` (the person's message shown before the agent answers). */
function setSheetBody(kind, p, body) {
  const key = sheetBodyKey(kind, p.file);
  SHEET_BODY.from = null;
  // The same text read again keeps its drawing: hashing a text of megabytes on every refresh
  // to find its drawing would cost more than the refresh.
  if (SHEET_BODY.key === key && SHEET_BODY.body === body) return;
  SHEET_BODY.key = key;
  SHEET_BODY.body = body;
  SHEET_BODY.html = null;
}

/** The HTML of the held body of sheet `p` (see sheetBody), drawn once per text and language. */
function sheetBodyHTML(kind, p) {
  const body = sheetBody(kind, p);
  if (body === null) return null;
  const drawnFor = LANG + '\u0000' + mdEpoch;
  if (SHEET_BODY.html === null || SHEET_BODY.drawnFor !== drawnFor) {
    SHEET_BODY.html = md(body);
    SHEET_BODY.drawnFor = drawnFor;
  }
  return SHEET_BODY.html;
}

/** Reads the body of sheet `p` of `kind`; a sheet gone meanwhile leaves the held body as it was. */
async function loadSheetBody(kind, p) {
  if (!p) return;
  try {
    const [text] = await callAllTexts([['read_pending', { kind, file: p.file }]]);
    // The answer the held body came from, unchanged: parsing megabytes again would give it back.
    if (SHEET_BODY.key === sheetBodyKey(kind, p.file) && SHEET_BODY.from === text) return;
    setSheetBody(kind, p, JSON.parse(text).body);
    SHEET_BODY.from = text;
  } catch (e) {
    // Decided or removed since the listing: the next refresh drops it from the list.
    console.error('read_pending', e);
  }
}

/** Starts reading the body of sheet `p` unless it is held or on its way; draws it when read. */
function needSheetBody(kind, p) {
  const key = sheetBodyKey(kind, p.file);
  if (SHEET_BODY.key === key || SHEET_BODY.loading === key) return;
  SHEET_BODY.loading = key;
  loadSheetBody(kind, p).finally(() => {
    if (SHEET_BODY.loading === key) SHEET_BODY.loading = null;
    if (S.view === kind && S.sel === p.file) renderDetail();
  });
}
