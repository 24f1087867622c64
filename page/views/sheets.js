'use strict';
// The two sheet views, "confirm" and "accept": Markdown rendering (md, mdBody), the sheet list
// and detail, deciding in batch and discussing a sheet with the agent.

view('confirm', { title: () => t('待确认') });
view('accept', { title: () => t('待验收') });
