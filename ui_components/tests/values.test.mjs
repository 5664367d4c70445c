// The enumerations, statics and constants the modules fix, in one table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WRITTEN, loadComponentModule, construct, render, runtime } from './harness.mjs';
import { COMPONENTS } from './component_table.mjs';

// [module, path from the namespace, value]. A path's first part is an
// export, or an inner class reached through a component's render (below).
const VALUES = [
  ['lumoui.advanced.EditableTitleBar', 'EditableLeftIconType', { Back: 0, Cancel: 1 }],
  ['lumoui.advanced.SubHeader', 'OperationType', { TEXT_ARROW: 0, BUTTON: 1, ICON_GROUP: 2, LOADING: 3 }],
  ['lumoui.advanced.Counter', 'CounterType', { LIST: 0, COMPACT: 1, INLINE: 2, INLINE_DATE: 3 }],
  ['lumoui.advanced.ToolBar', 'ItemState', { ENABLE: 1, DISABLE: 2, ACTIVATE: 3 }],
  ['lumoui.advanced.ComposeTitleBar', 'ComposeTitleBar', {
    totalHeight: 56, leftPadding: 12, rightPadding: 12, portraitImageSize: 40, portraitImageLeftPadding: 4,
    portraitImageRightPadding: 16, instanceCount: 0,
  }],
  ['lumoui.advanced.EditableTitleBar', 'EditableTitleBar', {
    maxCountOfExtraItems: 2, totalHeight: 56, leftPadding: 12, rightPadding: 12, titlePadding: 16,
  }],
  ['lumoui.advanced.SelectTitleBar', 'SelectTitleBar', {
    badgeSize: 16, totalHeight: 56, leftPadding: 24, leftPaddingWithBack: 12, rightPadding: 24, badgePadding: 16,
    subtitleLeftPadding: 4, instanceCount: 0,
  }],
  ['lumoui.advanced.TabTitleBar', 'TabTitleBar', { totalHeight: 56, correctionOffset: 40, gradientMaskWidth: 24, instanceCount: 0 }],
  ['lumoui.advanced.TreeView', 'NodeStatus', { Expand: 0, Collapse: 1 }],
  ['lumoui.advanced.TreeView', 'InteractionStatus', {
    Normal: 0, Selected: 1, Edit: 2, FinishEdit: 3, DragInsert: 4, FinishDragInsert: 5,
  }],
  ['lumoui.advanced.TreeView', 'TreeView.TreeListenType', {
    NODE_ADD: 'NodeAdd', NODE_DELETE: 'NodeDelete', NODE_MODIFY: 'NodeModify', NODE_MOVE: 'NodeMove', NODE_CLICK: 'NodeClick',
  }],
  ['lumoui.advanced.TreeView', 'TreeView.ListNodeUtils', {
    MaxNodeLevel: 50, MAX_CN_LENGTH: 254, MAX_EN_LENGTH: 255, INITIAL_INVALID_VALUE: -1,
  }],
  ['lumoui.advanced.TreeView', 'TreeView.TreeController', { ROOT_NODE_ID: 1 }],
  ['lumoui.advanced.TreeView', 'TreeView.MainTitleNode', { ITEM_HEIGHT: 48 }],
  ['lumoui.advanced.TreeView', 'TreeView.InputText', { ITEM_HEIGHT: 32 }],
  ['lumoui.advanced.TreeView', 'TreeView.TreeListenerManager', { APP_KEY_EVENT_BUS: 'app_key_event_bus' }],
  ['lumoui.advanced.ExceptionPrompt', 'MarginType', { DEFAULT_MARGIN: 0, FIT_MARGIN: 1 }],
  ['lumoui.advanced.Filter', 'FilterType', { MULTI_LINE_FILTER: 0, LIST_FILTER: 1 }],
  ['lumoui.advanced.ComposeListItem', 'IconType', {
    BADGE: 1, NORMAL_ICON: 2, SYSTEM_ICON: 3, HEAD_SCULPTURE: 4, APP_ICON: 5, PREVIEW: 6, LONGITUDINAL: 7, VERTICAL: 8,
  }],
  ['lumoui.advanced.gridobjectsortcomponent', 'GridObjectSortComponentType', { IMAGE_TEXT: 'image_text', TEXT: 'text' }],
  ['data.cloudExtension', 'cloudExtension.ErrorCode', {
    SUCCESS: 0, UNKNOWN_ERROR: 1, NETWORK_ERROR: 2, CLOUD_DISABLED: 3, LOCKED_BY_OTHERS: 4, RECORD_LIMIT_EXCEEDED: 5,
    NO_SPACE_FOR_ASSET: 6,
  }],
  ['data.cloudExtension', 'cloudExtension.FieldType', {
    NULL: 0, NUMBER: 1, REAL: 2, TEXT: 3, BOOL: 4, BLOB: 5, ASSET: 6, ASSETS: 7,
  }],
];

// Inner classes: [module, class, statics], found by rendering the module's
// component (see innerClasses).
export const INNER = [
  ['lumoui.advanced.ComposeTitleBar', 'CollapsibleMenuSection', { maxCountOfVisibleItems: 3, focusPadding: 4, marginsNum: 2 }],
  ['lumoui.advanced.SelectTitleBar', 'CollapsibleMenuSection', { maxCountOfVisibleItems: 3, focusPadding: 4, marginsNum: 2 }],
  ['lumoui.advanced.TabTitleBar', 'CollapsibleMenuSection', { maxCountOfVisibleItems: 1, focusPadding: 4, marginsNum: 2 }],
  ...['ComposeTitleBar', 'SelectTitleBar', 'TabTitleBar'].map((bar) => ['lumoui.advanced.' + bar, 'ImageMenuItem', {
    imageSize: 24, imageHotZoneWidth: 48, buttonBorderRadius: 8, focusBorderWidth: 2, disabledImageOpacity: 0.4,
    focusablePrefix: `Id-${bar}-ImageMenuItem-`,
  }]),
  ['lumoui.advanced.EditableTitleBar', 'ImageMenuItem', {
    imageSize: 24, imageHotZoneWidth: 48, buttonBorderRadius: 8, focusBorderWidth: 2, disabledImageOpacity: 0.4,
    focusablePrefix: undefined,
  }],
  ['lumoui.advanced.TabTitleBar', 'TabContentItem', {
    imageSize: 24, imageHotZoneWidth: 48, imageMagnificationFactor: 1.4, buttonBorderRadius: 8, focusBorderWidth: 2,
    paddingLeft: 8, paddingRight: 8, marginFirst: 16,
  }],
];

const pick = (object, keys) => Object.fromEntries(keys.map((key) => [key, object[key]]));

test('enumerations and statics', async () => {
  for (const [module, name, expected] of VALUES.filter(([module]) => WRITTEN.has(module))) {
    const namespace = await loadComponentModule(module);
    const found = name.split('.').reduce((object, key) => object?.[key], namespace);
    assert.ok(found, `${module} has no ${name}`);
    assert.deepEqual(pick(found, Object.keys(expected)), expected, `${module} ${name}`);
    if (typeof found === 'object') {
      assert.deepEqual(Object.keys(found).sort(), Object.keys(expected).sort(), `${module} ${name}`);
    }
  }
});

export { VALUES };

// The inner classes a component renders, by name.
async function innerClasses(module) {
  const namespace = await loadComponentModule(module);
  const [, cls, params] = COMPONENTS.find(([name]) => name === module);
  runtime.reset();
  const view = construct(namespace[cls], params(namespace));
  view.aboutToAppear?.();
  render(view);
  const classes = new Map();
  const walk = (nodes) => nodes.forEach((node) => {
    if (node.args[0] instanceof globalThis.ViewPU) {
      classes.set(node.type, node.args[0].constructor);
    }
    walk(node.children);
  });
  walk(runtime.roots);
  return classes;
}

test('statics of the inner components', async () => {
  for (const [module, name, expected] of INNER.filter(([module]) => WRITTEN.has(module))) {
    const inner = (await innerClasses(module)).get(name);
    assert.ok(inner, `${module} renders no ${name}`);
    assert.deepEqual(pick(inner, Object.keys(expected)), expected, `${module} ${name}`);
  }
});

// Module constants and the counter's constant classes, as the sources
// define them: [module, pattern of the definition, {name: value}].
const CONSTANTS = [
  ['lumoui.advanced.ComposeListItem', (name) => `const ${name} = `, {
    FIRST_HEIGHT: 48, SECOND_HEIGHT: 56, THIRD_HEIGHT: 64, FOURTH_HEIGHT: 72, FIFTH_HEIGHT: 96,
  }],
  ['lumoui.advanced.TreeView', (name) => `const ${name} = `, {
    Event: { TOUCH_DOWN: 0, TOUCH_UP: 1, HOVER: 3, HOVER_OVER: 4, FOCUS: 5, BLUR: 6, MOUSE_BUTTON_RIGHT: 7, DRAG: 8 },
    InputError: { INVALID_ERROR: 0, LENGTH_ERROR: 1, NONE: 2 }, Flag: { DOWN_FLAG: 0, UP_FLAG: 1, NONE: 2 },
    PopUpType: { HINTS: 0, WARNINGS: 1 }, MenuOperation: { ADD_NODE: 0, REMOVE_NODE: 1, MODIFY_NODE: 2, COMMIT_NODE: 3 },
  }],
  ['lumoui.advanced.ProgressButton', (name) => `const ${name} = `, {
    MAX_PROGRESS: 100, TEXT_OPACITY: 0.4, BUTTON_NORMARL_WIDTH: 44, BUTTON_NORMARL_HEIGHT: 28, BUTTON_BORDER_RADIUS: 14,
  }],
  ['lumoui.advanced.ToolBar', (name) => `const ${name} = `, {
    IMAGE_SIZE_WIDTH_HEIGHT: 24, TEXT_MIN_SIZE: 9, DISABLE_OPACITY: 0.4, TOOLBAR_LIST_NORMORL: 5, TEXT_MAX_LINES: 2,
  }],
  ['lumoui.advanced.Counter', (name) => `CounterConstant.${name} = `, {
    COUNTER_MAX_YEAR: 5000, COUNTER_TEN_NUMBER: 10, COUNTER_MAX_MONTH: 12, COUNTER_MIN_VALUE: 0, COUNTER_MAX_VALUE: 999,
    KEYCODE_DPAD_UP: 2012, KEYCODE_DPAD_DOWN: 2013, KEYCODE_DPAD_LEFT: 2014, KEYCODE_DPAD_RIGHT: 2015,
    KEYCODE_MOVE_HOME: 2081, KEYCODE_MOVE_END: 2082, KEYCODE_TAB: 2049, KEYCODE_ESC: 2070, FEBRUARY: 2, MARCH: 3,
    APRIL: 4, MAY: 5, JUNE: 6, JULY: 7, AUGUST: 8, SEPTEMBER: 9, OCTOBER: 10, NOVEMBER: 11, JANUARY: 1, DECEMBER: 12,
    BIG_MONTH_DAYS: 31, SMALL_MONTH_DAYS: 30, FEBRUARY_DAYS: 28, AUSPICIOUS_FEBRUARY_DAYS: 29, AUSPICIOUS_FOUR: 4,
    AUSPICIOUS_HUNDRED: 100, AUSPICIOUS_FOUR_HUNDRED: 400, COUNTER_MIN_YEAR: 1, COUNTER_MIN_MONTH: 1, COUNTER_MIN_DAY: 1,
    COUNTER_INITIAL_DAY: 1, COUNTER_INITIAL_MONTH: 1, COUNTER_INITIAL_STEP: 1,
  }],
  ['lumoui.advanced.Counter', (name) => `CounterResource.${name} = `, {
    BUTTON_BORDER_FOCUSED_WIDTH: '2vp', BUTTON_BORDER_BLUR_WIDTH: '0vp', COUNTER_BORDER_WIDTH: '1vp',
    COUNTER_LIST_HEIGHT: '48vp', COUNTER_LIST_BUTTON_ICON_SIZE: '20vp', COUNTER_LIST_BUTTON_SIZE: '32vp',
    COUNTER_LIST_BUTTON_RADIUS: '16vp', COUNTER_LIST_BUTTON_TEXT_DISTANCE: '8vp', COUNTER_LIST_FOCUS_BORDER_SIZE: '30vp',
    COUNTER_LIST_FOCUS_BORDER_RADIUS: '15vp', COUNTER_LIST_BUTTON_HOT_SPOT_X: '-8vp', COUNTER_LIST_BUTTON_HOT_SPOT_Y: '-8vp',
    COUNTER_COMPACT_BUTTON_ICON_SIZE: '16vp', COUNTER_COMPACT_BUTTON_SIZE: '24vp', COUNTER_COMPACT_BUTTON_RADIUS: '12vp',
    COUNTER_COMPACT_BUTTON_TEXT_DISTANCE: '10vp', COUNTER_COMPACT_CONTAINER_HEIGHT: '28vp',
    COUNTER_COMPACT_CONTAINER_RADIUS: '14vp', COUNTER_COMPACT_CONTAINER_LABEL_DISTANCE: '8vp',
    COUNTER_COMPACT_FOCUS_BORDER_SIZE: '22vp', COUNTER_COMPACT_FOCUS_BORDER_RADIUS: '11vp',
    COUNTER_INLINE_BUTTON_ICON_WIDTH: '24vp', COUNTER_INLINE_BUTTON_ICON_HEIGHT: '12vp',
    COUNTER_INLINE_BUTTON_TEXT_DISTANCE: '12vp', COUNTER_INLINE_CONTAINER_HEIGHT: '32vp', COUNTER_INLINE_BUTTON_WIDTH: '32vp',
    COUNTER_INLINE_BUTTON_HEIGHT: '16vp', COUNTER_INLINE_RADIUS: '8vp', COUNTER_INLINE_FOCUS_BORDER_WIDTH: '28vp',
    COUNTER_INLINE_FOCUS_BORDER_HEIGHT: '13.5vp', COUNTER_INLINE_DATE_TEXT_MARGIN: '12vp',
    COUNTER_BUTTON_DISABLE_OPACITY: 0.4,
  }],
];

test('module constants and the counter\'s constant classes', async () => {
  for (const [module, definition, expected] of CONSTANTS) {
    const source = (await import('./harness.mjs')).sourceText(module);
    for (const [name, value] of Object.entries(expected)) {
      const at = source.indexOf(definition(name));
      assert.ok(at >= 0, `${module}: no ${name}`);
      const text = source.slice(at + definition(name).length, source.indexOf(';', at));
      assert.deepEqual(Function(`return (${text});`)(), value, `${module} ${name}`);
    }
  }
});

// Method and builder names the modules must have: [module, class, names];
// a class not exported is found by rendering.
const METHODS = [
  ['lumoui.advanced.SegmentButton', 'SegmentButton', ['onItemsPositionChange', 'setItemsSelected', 'updateSelectedIndexes',
    'onOptionsChange', 'onSelectedChange', 'aboutToAppear', 'isMouseWheelScroll', 'isMovedFromPanGestureStartPoint',
    'getSelectedChangeCurve', 'updateAnimatedProperty']],
  ['lumoui.advanced.Counter', 'CounterComponent', ['convertNumberToString', 'updateNumberStyleOptions',
    'updateInlineStyleOptions', 'updateDateStyleOptions', 'onOptionsChange', 'subValue', 'addValue', 'getDayNumber', 'subDate',
    'addDate', 'updateDay', 'updateButtonStatus', 'getValue', 'getYear', 'getMaxLength', 'homeFocusText', 'endFocusText',
    'focusWithTarget', 'focusCurrentText', 'resetFocusText', 'resetFocusButton', 'aboutToAppear']],
  ['lumoui.advanced.ProgressButton', 'ProgressButton', ['getButtonProgress', 'getProgressContext']],
  ['lumoui.advanced.ToolBar', 'ToolBar', ['MoreTabBuilder', 'TabBuilder', 'refreshData', 'aboutToAppear']],
  ['lumoui.advanced.TabTitleBar', 'TabTitleBar', ['GradientMask', 'aboutToAppear', 'loadOffsets']],
  ['lumoui.advanced.TabTitleBar', 'TabContentItem', ['getBgColor', 'getBorderAttr', 'getImageScaleFactor',
    'getImageLayoutWidth']],
  ['lumoui.advanced.SubHeader', 'SubHeader', ['ListTextStyle', 'ListIconStyle', 'ContentTextStyle', 'SubTextStyle',
    'SelectStyle', 'LoadingProcessStyle', 'TextArrowStyle', 'ButtonStyle']],
  ...['ComposeTitleBar', 'SelectTitleBar', 'TabTitleBar'].flatMap((bar) => [
    ['lumoui.advanced.' + bar, 'CollapsibleMenuSection', ['getMoreIconFgColor', 'getMoreIconBgColor', 'aboutToAppear',
      'popupBuilder']],
    ['lumoui.advanced.' + bar, 'ImageMenuItem', ['getFgColor', 'getBgColor']],
  ]),
  ['lumoui.advanced.EditableTitleBar', 'ImageMenuItem', ['getFgColor', 'getBgColor']],
  ['lumoui.advanced.Popup', 'PopupComponent', ['getIconWidth', 'getIconHeight', 'getIconFillColor', 'getIconBorderRadius',
    'getIconMargin', 'getIconImage', 'getTitleText', 'getTitlePadding', 'getTitleMargin', 'getTitleMinFontSize',
    'getTitleFontWeight', 'getTitleFontSize', 'getTitleFontColor', 'getCloseButtonWidth', 'getCloseButtonHeight',
    'getCloseButtonImage', 'getCloseButtonFillColor', 'getCloseButtonHoverColor', 'getCloseButtonBackgroundColor',
    'getCloseButtonPadding', 'getCloseButtonImageWidth', 'getCloseButtonImageHeight', 'getMessageText',
    'getMessageFontSize', 'getMessageFontColor', 'getMessagePadding', 'getMessageMaxWeight', 'getMessageFontWeight',
    'getButtonMargin', 'getButtonTextMargin', 'getButtonTextPadding', 'getButtonHoverColor', 'getButtonBackgroundColor',
    'getFirstButtonText', 'getSecondButtonText', 'getFirstButtonFontSize', 'getSecondButtonFontSize',
    'getFirstButtonFontColor', 'getSecondButtonFontColor', 'getButtonMinFontSize', 'getButtonFontWeight',
    'getWindowsPadding', 'getScrollMaxHeight', 'getLayoutWeight', 'aboutToAppear', 'aboutToDisappear']],
  ['lumoui.advanced.Filter', 'Filter', ['ListFilter', 'MultiLineFilter', 'AdditionFilterList', 'FilterHeader',
    'FloatFilterHeader', 'FloatFilterBar', 'filterItemClick', 'additionItemClick', 'refreshFloatFilterBarText',
    'initParams']],
  ['lumoui.advanced.Filter', 'MultiFilterRow', ['calcMultiFilterRowItemNum', 'DownAndUpArrow']],
  ['lumoui.advanced.ComposeListItem', 'ContentItemStruct', ['createIcon', 'createText']],
  ['lumoui.advanced.ComposeListItem', 'OperateItemStruct', ['createButton', 'createIcon', 'createImage', 'createText',
    'createArrow', 'createRadio', 'createCheckBox', 'createSwitch', 'createTextArrow']],
  ['lumoui.advanced.gridobjectsortcomponent', 'GridObjectSortComponent', ['deduplicate', 'onGridComStateChange', 'sortBy',
    'cancelEdit', 'goEdit', 'onSaveEdit', 'onDragMoveEvent', 'handleDeleteClick', 'customColumnsTemplate', 'getNewData',
    'getBlockWidth', 'getGridHeight', 'getCoodXY', 'getAddItemGridPosition', 'getCoveringGridPosition',
    'getEditItemGridPosition']],
  ['lumoui.advanced.TreeView', 'TreeViewInner', ['checkInvalidPattern', 'checkIsAllCN', 'popupForShowTitle', 'builder']],
];

// Methods of the model classes, which are no views.
const MODEL_METHODS = [
  ['lumoui.advanced.TreeView', 'TreeView.TreeController', ['getListNodeDataSource', 'getClickNodeChildrenInfo',
    'getChildrenId', 'removeNode', 'modifyNode', 'add', 'addNodeParam', 'addNode', 'buildDone', 'refreshNode']],
  ['lumoui.advanced.TreeView', 'TreeView.ListNodeDataSource', ['totalCount', 'getData', 'registerDataChangeListener',
    'unregisterDataChangeListener', 'notifyDataReload', 'notifyDataAdd', 'notifyDataChange', 'notifyDataDelete',
    'notifyDataMove']],
  ['lumoui.advanced.TreeView', 'TreeView.ListNodeUtils', ['getNewNodeId', 'traverseNodeDF', 'traverseNodeBF', 'contains',
    'addNode', 'removeNode', 'findParentNodeId', 'findNodeIndex', 'freeNodeMemory', 'getNewNodeInfo', 'getClickChildId',
    'getClickNodeChildrenInfo', 'checkMainTitleIsValid', 'dragTraverseNodeDF', 'addDragNode']],
  ['lumoui.advanced.TreeView', 'TreeView.TreeListener', ['on', 'once', 'off', 'emit']],
  ['lumoui.advanced.TreeView', 'TreeView.TreeListenerManager', ['getTreeListener']],
];

test('methods of the model classes', async () => {
  for (const [module, name, methods] of MODEL_METHODS) {
    const namespace = await loadComponentModule(module);
    const cls = name.split('.').reduce((object, key) => object?.[key], namespace);
    for (const method of methods) {
      assert.equal(typeof cls.prototype[method], 'function', `${module} ${name}.${method}`);
    }
  }
});
const VIEW_METHODS = ['setInitiallyProvidedValue', 'updateStateVars', 'purgeVariableDependenciesOnElmtId',
  'aboutToBeDeleted', 'initialRender', 'rerender'];

test('method and builder names', async () => {
  for (const [module, name, methods] of METHODS) {
    const namespace = await loadComponentModule(module);
    const cls = name.split('.').reduce((object, key) => object?.[key], namespace) ?? namespace.default[name] ??
      (await innerClasses(module)).get(name);
    assert.ok(cls, `${module} has no ${name}`);
    for (const method of [...VIEW_METHODS, ...methods]) {
      assert.equal(typeof cls.prototype[method], 'function', `${module} ${name}.${method}`);
    }
  }
});
