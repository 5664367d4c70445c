// Loads the UI component modules under Node: the runtime stand-in's globals,
// `requireNapi` from the embedded scripts' harness answering the platform
// mocks (and "rpc"), and each module imported from its source's text.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { loadModules, rpcModule, SOURCE_ROOT } from '../../script_modules/tests/harness/index.mjs';
import { installRuntime, runtime } from './mocks/runtime.mjs';
import {
  keyCodeModule, curvesModule, vibratorModule, relationalStoreModule, mediaQueryModule, pasteboardModule,
} from './mocks/platform.mjs';

export { runtime, ELEMENTS } from './mocks/runtime.mjs';
export * from './mocks/platform.mjs';
export { SOURCE_ROOT };

export const PLATFORM_MOCKS = {
  'multimodalInput.keyCode': keyCodeModule,
  'mivo.curves': curvesModule,
  'mivo.vibrator': vibratorModule,
  'data.relationalStore': relationalStoreModule,
  mediaquery: mediaQueryModule,
  pasteboard: pasteboardModule,
  rpc: rpcModule,
};

// The modules: name, source (relative to the source root), whether this
// tree's component is written (the others are placeholders still).
export const COMPONENT_MODULES = [
  { name: 'lumoui.advanced.SwipeRefresher', path: 'ui_components/pull_refresh/SwipeRefresher.js' },
  { name: 'lumoui.advanced.ToolBar', path: 'ui_components/tool_bar/ToolBar.js' },
  { name: 'lumoui.advanced.SegmentButton', path: 'ui_components/segment_btn/SegmentButton.js' },
  { name: 'lumoui.advanced.ComposeListItem', path: 'ui_components/list_item/ComposeListItem.js' },
  { name: 'lumoui.advanced.gridobjectsortcomponent', path: 'ui_components/grid_sort/GridObjectSortComponent.js' },
  { name: 'lumoui.advanced.TabTitleBar', path: 'ui_components/tab_title/TabTitleBar.js' },
  { name: 'lumoui.advanced.ComposeTitleBar', path: 'ui_components/compose_title/ComposeTitleBar.js' },
  { name: 'lumoui.advanced.Filter', path: 'ui_components/filter_bar/Filter.js' },
  { name: 'lumoui.advanced.Popup', path: 'ui_components/popup_tip/Popup.js' },
  { name: 'lumoui.advanced.SubHeader', path: 'ui_components/sub_header/SubHeader.js' },
  { name: 'lumoui.advanced.SelectionMenu', path: 'ui_components/select_menu/SelectionMenu.js' },
  { name: 'lumoui.advanced.SplitLayout', path: 'ui_components/split_pane/SplitLayout.js' },
  { name: 'lumoui.advanced.ExceptionPrompt', path: 'ui_components/error_prompt/ExceptionPrompt.js' },
  { name: 'lumoui.advanced.SelectTitleBar', path: 'ui_components/select_title/SelectTitleBar.js' },
  { name: 'lumoui.advanced.Counter', path: 'ui_components/counter_box/Counter.js' },
  { name: 'lumoui.advanced.TreeView', path: 'ui_components/tree_list/TreeView.js' },
  { name: 'lumoui.advanced.EditableTitleBar', path: 'ui_components/edit_title/EditableTitleBar.js' },
  { name: 'lumoui.advanced.ProgressButton', path: 'ui_components/progress_btn/ProgressButton.js' },
  { name: 'data.cloudExtension', path: 'ui_components/cloud_ext/CloudExtension.js' },
];

// The modules whose component this tree has written; the others are
// placeholders with an empty default export still.
export const WRITTEN = new Set([
  'lumoui.advanced.ToolBar',
  'lumoui.advanced.ComposeTitleBar',
  'lumoui.advanced.EditableTitleBar',
  'lumoui.advanced.SelectTitleBar',
  'lumoui.advanced.TabTitleBar',
  'lumoui.advanced.SubHeader',
  'lumoui.advanced.ProgressButton',
  'lumoui.advanced.Counter',
  'lumoui.advanced.SegmentButton',
  'data.cloudExtension',
  'lumoui.advanced.SelectionMenu',
  'lumoui.advanced.gridobjectsortcomponent',
  'lumoui.advanced.ComposeListItem',
  'lumoui.advanced.Popup',
  'lumoui.advanced.Filter',
  'lumoui.advanced.SplitLayout',
  'lumoui.advanced.ExceptionPrompt',
  'lumoui.advanced.TreeView',
  'lumoui.advanced.SwipeRefresher',
]);

// The module table (test/module_table.txt): module name -> the exports the
// payload must list.
export function moduleTable() {
  const text = readFileSync(path.resolve(SOURCE_ROOT, 'ui_components/test/module_table.txt'), 'utf8');
  const table = new Map();
  for (const line of text.split('\n')) {
    if (line && !line.startsWith('#')) {
      const fields = line.split('|');
      table.set(fields[1], fields[4].split(' '));
    }
  }
  return table;
}

export function sourceText(name) {
  const module = COMPONENT_MODULES.find((entry) => entry.name === name);
  if (!module) {
    throw new Error(`no component module ${name}`);
  }
  return readFileSync(path.resolve(SOURCE_ROOT, module.path), 'utf8');
}

// Component modules a module requires, as the engine would load them first.
export const COMPONENT_DEPENDENCIES = {
  'lumoui.advanced.gridobjectsortcomponent': ['lumoui.advanced.ComposeTitleBar', 'lumoui.advanced.EditableTitleBar',
    'lumoui.advanced.SubHeader'],
};

// The module's namespace (every export, the default one included).
export async function loadComponentModule(name, { mocks = {} } = {}) {
  const dependencies = {};
  for (const dependency of COMPONENT_DEPENDENCIES[name] ?? []) {
    dependencies[dependency] = (await loadComponentModule(dependency)).default;
  }
  installRuntime();
  await loadModules([], { mocks: { ...PLATFORM_MOCKS, ...dependencies, ...mocks } });
  const module = COMPONENT_MODULES.find((entry) => entry.name === name);
  // The source URL names the file in stack traces in place of the data.
  const source = Buffer.from(`${sourceText(name)}\n//# sourceURL=${module.path}\n`);
  return import(`data:text/javascript;base64,${source.toString('base64')}`);
}

// Builds a component as the framework does, with a parent view and params.
export function construct(Component, params = {}, parent = undefined) {
  return new Component(parent, params, undefined, runtime.nextElmtId++);
}

// Runs the component's first render into a fresh recorder.
export function render(view) {
  runtime.roots = [];
  runtime.stack = [];
  globalThis.ViewPU.create(view);
  return runtime.roots[0];
}
