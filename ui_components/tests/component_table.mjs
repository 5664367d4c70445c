// The components' parameters by kind, from the Parts' parameter tables:
// [module, class, params(namespace), {parameter: wrapper class or PLAIN}].
const LOCAL = 'ObservedPropertySimplePU';
const LOCAL_OBJECT = 'ObservedPropertyObjectPU';
const FROM_PARENT = 'SynchedPropertySimpleOneWayPU';
const FROM_PARENT_OBJECT = 'SynchedPropertyObjectOneWayPU';
const TWO_WAY = 'SynchedPropertyObjectTwoWayPU';
const NESTED = 'SynchedPropertyNesedObjectPU';
export const PLAIN = 'plain';

// A parent's state for a two-way parameter.
const parentState = (value) => new globalThis.ObservedPropertyObjectPU(value, undefined, 'parentState');

export const COMPONENTS = [
  ['lumoui.advanced.ToolBar', 'ToolBar', (m) => {
    const list = new m.ToolBarOptions();
    for (let i = 0; i < 6; i++) {
      const option = new m.ToolBarOption();
      option.content = `entry ${i}`;
      list.push(option);
    }
    return { toolBarList: list, activateIndex: 1, moreText: 'more' };
  }, {
    toolBarList: NESTED, controller: PLAIN, activateIndex: FROM_PARENT, moreText: FROM_PARENT,
    menuContent: LOCAL_OBJECT, itemBackground: LOCAL_OBJECT, toolBarItemBackground: PLAIN,
  }],
  ['lumoui.advanced.ComposeTitleBar', 'ComposeTitleBar', () => ({
    title: 'Title', subtitle: 'Subtitle', item: { value: 'portrait.png' },
    menuItems: [1, 2, 3, 4].map((n) => ({ value: `icon${n}.png`, isEnabled: n !== 2, action: () => {} })),
  }), {
    item: PLAIN, title: PLAIN, subtitle: PLAIN, menuItems: PLAIN, titleMaxWidth: LOCAL, backActive: LOCAL,
  }],
  ['lumoui.advanced.EditableTitleBar', 'EditableTitleBar', () => ({
    leftIconStyle: 1, title: 'Edit', onSave: () => {}, onCancel: () => {},
    menuItems: [1, 2, 3].map((n) => ({ value: `icon${n}.png`, isEnabled: true, action: () => {} })),
  }), {
    leftIconStyle: PLAIN, title: PLAIN, menuItems: PLAIN, onSave: PLAIN, onCancel: PLAIN, titleMaxWidth: LOCAL,
    backActive: LOCAL,
  }],
  ['lumoui.advanced.SelectTitleBar', 'SelectTitleBar', () => ({
    selected: 1, options: [{ value: 'All' }, { value: 'Mine' }], subtitle: 'Sub', badgeValue: 3,
    onSelected: () => {}, menuItems: [{ value: 'icon.png', isEnabled: true, action: () => {} }],
  }), {
    selected: LOCAL, options: PLAIN, menuItems: PLAIN, subtitle: PLAIN, badgeValue: PLAIN, hidesBackButton: PLAIN,
    onSelected: PLAIN, selectMaxWidth: LOCAL, backActive: LOCAL,
  }],
  ['lumoui.advanced.TabTitleBar', 'TabTitleBar', () => ({
    tabItems: [{ title: 'One' }, { title: 'Two', icon: 'two.png' }, { title: 'Three' }],
    menuItems: [{ value: 'icon.png', isEnabled: true, action: () => {} }],
    swiperContent() {
      Text.create('page');
      Text.pop();
    },
  }), {
    tabItems: PLAIN, menuItems: PLAIN, swiperContent: PLAIN, tabWidth: LOCAL, currentIndex: LOCAL,
    menuSectionWidth: PLAIN, tabOffsets: PLAIN, imageWidths: PLAIN, scroller: PLAIN, swiperController: PLAIN,
    settings: PLAIN, leftContext2D: PLAIN, rightContext2D: PLAIN,
  }],
  ['lumoui.advanced.SubHeader', 'SubHeader', () => ({
    icon: 'lead.png', primaryTitle: 'Primary', secondaryTitle: 'Secondary', operationType: 2,
    operationItem: [1, 2].map((n) => ({ value: `icon${n}.png`, action: () => {} })),
  }), {
    icon: FROM_PARENT_OBJECT, primaryTitle: FROM_PARENT, secondaryTitle: FROM_PARENT, select: FROM_PARENT_OBJECT,
    operationType: FROM_PARENT, operationItem: PLAIN, isDuplicateLine: LOCAL, textArrowBgColor: LOCAL_OBJECT,
    buttonBgColor: LOCAL_OBJECT, flexWidth: LOCAL, textArrowWidth: LOCAL, textArrowFocus: LOCAL, buttonFocus: LOCAL,
    arrowWidth: LOCAL, buttonWidth: LOCAL, focusBorderWidth: PLAIN,
  }],
  ['lumoui.advanced.ProgressButton', 'ProgressButton', () => ({
    progress: 30, content: 'Download', enable: true, clickCallback: () => {},
  }), {
    progress: FROM_PARENT, content: FROM_PARENT, enable: FROM_PARENT, progressButtonWidth: PLAIN, clickCallback: PLAIN,
    textProgress: LOCAL, isLoading: LOCAL,
  }],
  ['lumoui.advanced.Counter', 'CounterComponent', (m) => {
    const options = new m.CounterOptions();
    options.type = m.CounterType.LIST;
    options.numberOptions = new m.NumberStyleOptions();
    options.numberOptions.label = 'Count';
    options.numberOptions.value = 3;
    return { options };
  }, {
    options: FROM_PARENT_OBJECT,
    ...Object.fromEntries(['type', 'focusEnable', 'step', 'inputValue', 'inputYear', 'inputMoon', 'inputDay', 'inputHour',
      'inputMinute', 'inputSecond', 'subOpacity', 'addOpacity', 'subBtnStateEffect', 'addBtnStateEffect', 'focusText',
      'hasFocusText1', 'hasFocusText2', 'hasFocusText3', 'subBtnFocusWidh', 'addBtnFocusWidh', 'value', 'year', 'month',
      'day', 'hour', 'minute', 'second', 'subBtnEnabled', 'addBtnEnabled', 'hasInputText1', 'hasInputText2',
      'hasInputText3', 'textWidth', 'min', 'max'].map((name) => [name, LOCAL])),
  }],
  ['lumoui.advanced.SegmentButton', 'SegmentButton', ({ default: m }) => ({
    options: m.SegmentButtonOptions.tab({ buttons: [{ text: 'a' }, { text: 'b', icon: 'b.png' }, { text: 'c' }] }),
    selectedIndexes: parentState([1]),
  }), {
    options: NESTED, selectedIndexes: TWO_WAY, componentSize: LOCAL_OBJECT, focusIndex: LOCAL,
    selectedItemPosition: LOCAL_OBJECT, buttonBorderRadius: LOCAL_OBJECT, buttonItemsSize: LOCAL_OBJECT,
    buttonItemsPosition: LOCAL_OBJECT, buttonItemsSelected: LOCAL_OBJECT, buttonItemProperty: LOCAL_OBJECT,
    zoomScaleArray: LOCAL_OBJECT,
  }],
  ['lumoui.advanced.TreeView', 'TreeView', ({ TreeView }) => {
    const treeController = new TreeView.TreeController();
    treeController.addNode({ currentNodeId: 1, primaryTitle: 'Documents', icon: 'folder.png' })
      .addNode({ parentNodeId: 1, currentNodeId: 2, primaryTitle: 'Notes' })
      .addNode({ currentNodeId: 3, primaryTitle: 'Pictures' });
    treeController.buildDone();
    return { treeController };
  }, {
    treeController: PLAIN, listNodeDataSource: PLAIN, listFirstIndex: LOCAL, nodeList: LOCAL_OBJECT, item: LOCAL_OBJECT,
    touchCount: LOCAL, dropSelectedIndex: LOCAL, viewLastIndex: LOCAL, listItemBgColor: LOCAL_OBJECT,
  }],
  ['lumoui.advanced.SwipeRefresher', 'SwipeRefresher', () => ({ content: 'Loading', isLoading: true }), {
    content: FROM_PARENT, isLoading: FROM_PARENT,
  }],
  ['lumoui.advanced.ExceptionPrompt', 'ExceptionPrompt', () => ({
    options: { tip: 'No network', marginType: 1, actionText: 'Settings', isShown: true },
    onTipClick: () => {}, onActionTextClick: () => {},
  }), {
    options: FROM_PARENT_OBJECT, touchBackgroundColor: PLAIN, onTipClick: PLAIN, onActionTextClick: PLAIN,
  }],
  ['lumoui.advanced.SplitLayout', 'SplitLayout', () => ({
    mainImage: 'cover.png', primaryText: 'Title', secondaryText: 'Second', container() {
      Text.create('page');
      Text.pop();
    },
  }), {
    container: PLAIN, mainImage: FROM_PARENT_OBJECT, primaryText: FROM_PARENT, secondaryText: PLAIN, tertiaryText: PLAIN,
    sizeValue: LOCAL, areaWidth: LOCAL, imageBackgroundColor: LOCAL,
  }],
  ['lumoui.advanced.Filter', 'Filter', () => ({
    multiFilters: [{ name: 'Month', options: ['All', 'Jan', 'Feb', 'March', 'April and more', 'May', 'June', 'July'] },
      { name: 'Size', options: ['All', 'Small', 'Large'] }],
    additionFilters: { name: 'Extra', options: ['Favourites'] }, filterType: 0, onFilterChanged: () => {},
    container() {
      Text.create('content');
      Text.pop();
    },
  }), {
    container: PLAIN, multiFilters: FROM_PARENT_OBJECT, additionFilters: FROM_PARENT_OBJECT, filterType: FROM_PARENT,
    onFilterChanged: PLAIN, selectedFilters: PLAIN,
  }],
  ['lumoui.advanced.Popup', 'PopupComponent', () => ({
    icon: { image: 'icon.png' }, title: { text: 'Title' }, message: { text: 'Message' }, showClose: true,
    onClose: () => {}, buttons: [{ text: 'OK', action: () => {} }, { text: 'Cancel', action: () => {} }],
  }), {
    icon: FROM_PARENT_OBJECT, title: FROM_PARENT_OBJECT, message: FROM_PARENT_OBJECT, showClose: FROM_PARENT_OBJECT,
    buttons: FROM_PARENT_OBJECT, onClose: PLAIN, theme: PLAIN, titleHeight: LOCAL, applyHeight: LOCAL, buttonHeight: LOCAL,
    messageMaxWeight: LOCAL, beforeScreenStatus: LOCAL, currentScreenStatus: LOCAL, applySizeOptions: LOCAL_OBJECT,
    closeButtonBackgroundColor: LOCAL_OBJECT, firstButtonBackgroundColor: LOCAL_OBJECT,
    secondButtonBackgroundColor: LOCAL_OBJECT,
  }],
  ['lumoui.advanced.ComposeListItem', 'ComposeListItem', () => ({
    contentItem: { iconStyle: 4, icon: 'face.png', primaryText: 'Name', secondaryText: 'Line', description: 'More' },
    operateItem: { switch: { isCheck: true, onChange: () => {} } },
  }), {
    contentItem: FROM_PARENT_OBJECT, operateItem: FROM_PARENT_OBJECT, borderSize: LOCAL, canFocus: LOCAL, canTouch: LOCAL,
    canHover: LOCAL, isHover: LOCAL, itemHeight: LOCAL, isActive: LOCAL, frontColor: LOCAL_OBJECT,
  }],
  ['lumoui.advanced.gridobjectsortcomponent', 'GridObjectSortComponent', () => ({
    options: { type: 'image_text', imageSize: 48 }, onSave: () => {}, onCancel: () => {},
    dataList: [1, 2, 3, 4, 5].map((n) => ({ id: n, text: `item ${n}`, url: `${n}.png`, selected: n < 4, order: 5 - n })),
  }), {
    options: FROM_PARENT_OBJECT, dataList: PLAIN, onSave: PLAIN, onCancel: PLAIN, selected: LOCAL_OBJECT,
    unSelected: LOCAL_OBJECT, copySelected: LOCAL_OBJECT, copyUnSelected: LOCAL_OBJECT, gridComState: LOCAL, menuSwitch: LOCAL,
  }],
];


// The inner components the Parts give parameters of: class -> kinds,
// checked on every instance the components above render.
export const INNER_COMPONENTS = {
  ContentItemStruct: { iconStyle: PLAIN, icon: PLAIN, primaryText: PLAIN, secondaryText: PLAIN, description: PLAIN,
    itemRowSpace: PLAIN },
  OperateItemStruct: {
    ...Object.fromEntries(['icon', 'subIcon', 'button', 'switch', 'checkBox', 'radio', 'image', 'text', 'arrow', 'rowSpace']
      .map((name) => [name, PLAIN])),
    switchState: LOCAL, radioState: LOCAL, checkBoxState: LOCAL,
    ...Object.fromEntries(['parentCanFocus', 'parentCanTouch', 'parentIsHover', 'parentCanHover', 'parentIsActive',
      'parentFrontColor'].map((name) => [name, TWO_WAY])),
  },
  ListFilterRow: Object.fromEntries([...['colorRow', 'fontWeightRow', 'backgroundColorRow', 'isBackgroundHoverRow']
    .map((name) => [name, NESTED]), ...['filterRow', 'onItemClick', 'rowIndex'].map((name) => [name, PLAIN])]),
  MultiFilterRow: Object.fromEntries([...['colorRow', 'fontWeightRow', 'backgroundColorRow', 'isBackgroundHoverRow',
    'twoLineModeItemNum', 'twoLineModeItemNumRecord', 'arrowShowStateRow', 'isArrowIconDown'].map((name) => [name, NESTED]),
  ...['filterRow', 'onItemClick', 'rowIndex'].map((name) => [name, PLAIN]), ['arrowBgColorRow', LOCAL_OBJECT]]),
  GradientMask: { x0: PLAIN, y0: PLAIN, x1: PLAIN, y1: PLAIN },
  TreeViewInner: {
    item: NESTED, listNodeDataSource: PLAIN, listTreeViewMenu: PLAIN, columnWidth: LOCAL, isFocused: LOCAL, index: LOCAL,
    lastIndex: LOCAL, count: LOCAL,
  },
  CollapsibleMenuSection: {
    menuItems: PLAIN, index: PLAIN, firstFocusableIndex: PLAIN, isPopupShown: LOCAL, isMoreIconOnFocus: LOCAL,
    isMoreIconOnHover: LOCAL, isMoreIconOnClick: LOCAL,
  },
  ImageMenuItem: { item: PLAIN, isOnFocus: LOCAL, isOnHover: LOCAL, isOnClick: LOCAL },
  EditableTitleBarMenuSection: { menuItems: PLAIN, onSave: PLAIN },
  TabContentItem: {
    item: PLAIN, index: PLAIN, maxIndex: PLAIN, onCustomClick: PLAIN, onImageComplete: PLAIN, currentIndex: FROM_PARENT,
    isOnFocus: LOCAL, isOnHover: LOCAL, isOnClick: LOCAL, tabWidth: LOCAL, imageWidth: LOCAL, imageHeight: LOCAL,
  },
  IconGroup: { bgColor: LOCAL_OBJECT, isFocus: LOCAL, item: PLAIN, focusBorderWidth: PLAIN },
  SegmentButtonItemArrayComponent: Object.fromEntries(['buttonBorderRadius', 'buttonItemsSize', 'buttonItemsPosition',
    'buttonItemsSelected', 'buttonItemProperty', 'zoomScaleArray'].map((name) => [name, TWO_WAY])),
};
