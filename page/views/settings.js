'use strict';
// Settings, project and trash views and the account dialog.
// A first stand-in: each view shows its title only; the full views replace it.

view('settings', {});
view('project', { title: () => t('项目') });
view('trash', { title: () => t('回收站') });
