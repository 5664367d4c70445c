/*
 * Mivo UI component module "lumoui.advanced.ToolBar": a bottom tool bar of
 * up to five entries, the fifth and later moving into a "more" menu.
 */
const KeyCode = globalThis.requireNapi('multimodalInput.keyCode').KeyCode;

export const ItemState = Object.freeze({ ENABLE: 1, DISABLE: 2, ACTIVATE: 3 });

// Entries shown in the bar before the rest move into the "more" menu.
const TOOLBAR_LIST_NORMORL = 5;
const IMAGE_SIZE_WIDTH_HEIGHT = 24;
const TEXT_MIN_SIZE = 9;
const TEXT_MAX_LINES = 2;
const DISABLE_OPACITY = 0.4;

const PUBLIC_MORE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAGAAAABgCAYAAADimHc4AAAAh0lEQVR42u3YsQ2AMAwEwIzBACzA/sPBAlQJVuTnTqL2y98QjwEAAAAAAAAAAAAAAAAAAPzScV7322fepsVXBU2fVxLuq5Dp80rDrYZMn2chnQqYDTcbMn2eAhSgAAtRgAIspEsBfkO9AxTgFNHsHmSec3TmORoAAAAAAAAAAAAAAAAAANjiATl0d24XSfVrAAAAAElFTkSuQmCC';

const TOOLBAR_BG = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_toolbar_bg'], bundleName: '', moduleName: '' };
const TOOLBAR_TEXT = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_toolbar_text'], bundleName: '', moduleName: '' };
const TOOLBAR_TEXT_ACTIVED = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_toolbar_text_actived'], bundleName: '', moduleName: '' };
const TOOLBAR_ICON = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_toolbar_icon'], bundleName: '', moduleName: '' };
const TEXT_SIZE_CAPTION = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_caption'], bundleName: '', moduleName: '' };
const TEXT_PRIMARY_ACTIVATED = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary_activated'], bundleName: '', moduleName: '' };
const COLOR_PRIMARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_primary'], bundleName: '', moduleName: '' };
const COLOR_HOVER = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_hover'], bundleName: '', moduleName: '' };
const CLICK_EFFECT = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_click_effect'], bundleName: '', moduleName: '' };
const CORNER_RADIUS_CLICKED = { id: -1, type: 10002, params: ['sys.float.mivo_id_corner_radius_clicked'], bundleName: '', moduleName: '' };

// One entry of the bar (observed by the framework).
export class ToolBarOption {
  constructor() {
    this.content = '';
    this.action = undefined;
    this.icon = undefined;
    this.state = ItemState.ENABLE;
  }
}

// The entries of the bar (observed by the framework).
export class ToolBarOptions extends Array {
  static get [Symbol.species]() {
    return Array;
  }
}

export class ToolBar extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__toolBarList = new SynchedPropertyNesedObjectPU(params.toolBarList, this, 'toolBarList');
    this.controller = undefined;
    this.__activateIndex = new SynchedPropertySimpleOneWayPU(params.activateIndex, this, 'activateIndex');
    this.__moreText = new SynchedPropertySimpleOneWayPU(params.moreText, this, 'moreText');
    this.__menuContent = new ObservedPropertyObjectPU([], this, 'menuContent');
    this.__itemBackground = new ObservedPropertyObjectPU([], this, 'itemBackground');
    this.toolBarItemBackground = [];
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    this.__toolBarList.set(params.toolBarList);
    if (params.controller !== undefined) {
      this.controller = params.controller;
    }
    if (params.activateIndex === undefined) {
      this.__activateIndex.set(-1);
    }
    if (params.moreText === undefined) {
      this.__moreText.set('More');
    }
    if (params.menuContent !== undefined) {
      this.menuContent = params.menuContent;
    }
    if (params.itemBackground !== undefined) {
      this.itemBackground = params.itemBackground;
    }
    if (params.toolBarItemBackground !== undefined) {
      this.toolBarItemBackground = params.toolBarItemBackground;
    }
  }

  updateStateVars(params) {
    this.__toolBarList.set(params.toolBarList);
    this.__activateIndex.reset(params.activateIndex);
    this.__moreText.reset(params.moreText);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of ['toolBarList', 'activateIndex', 'moreText', 'menuContent', 'itemBackground']) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of ['toolBarList', 'activateIndex', 'moreText', 'menuContent', 'itemBackground']) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get toolBarList() { return this.__toolBarList.get(); }
  get activateIndex() { return this.__activateIndex.get(); }
  set activateIndex(value) { this.__activateIndex.set(value); }
  get moreText() { return this.__moreText.get(); }
  set moreText(value) { this.__moreText.set(value); }
  get menuContent() { return this.__menuContent.get(); }
  set menuContent(value) { this.__menuContent.set(value); }
  get itemBackground() { return this.__itemBackground.get(); }
  set itemBackground(value) { this.__itemBackground.set(value); }

  // The entries as a list; anything but an array of options is no entries.
  entries() {
    return Array.isArray(this.toolBarList) ? this.toolBarList.filter((item) => item && typeof item === 'object') : [];
  }

  // The entries past the bar's room go into the "more" menu.
  refreshData() {
    const entries = this.entries();
    const menu = [];
    for (let i = TOOLBAR_LIST_NORMORL - 1; entries.length > TOOLBAR_LIST_NORMORL && i < entries.length; i++) {
      const entry = entries[i];
      menu.push({
        value: entry.content,
        action: entry.action,
        enabled: (entry.state ?? ItemState.ENABLE) !== ItemState.DISABLE,
      });
    }
    this.menuContent = menu;
    this.toolBarItemBackground = entries.map(() => TOOLBAR_BG);
    this.itemBackground = entries.map(() => TOOLBAR_BG);
    return true;
  }

  aboutToAppear() {
    this.refreshData();
  }

  itemColour(index, state) {
    if (state === ItemState.ACTIVATE || this.activateIndex === index) {
      return { text: TOOLBAR_TEXT_ACTIVED, icon: TEXT_PRIMARY_ACTIVATED };
    }
    return { text: TOOLBAR_TEXT, icon: TOOLBAR_ICON };
  }

  onItemKey(event, index, action) {
    if (event && (event.keyCode === KeyCode.KEYCODE_ENTER || event.keyCode === KeyCode.KEYCODE_SPACE)) {
      this.activateItem(index, action);
    }
  }

  activateItem(index, action) {
    this.activateIndex = index;
    if (typeof action === 'function') {
      action();
    }
  }

  MoreTabBuilder(index, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.width('100%');
      Column.height('100%');
      Column.padding({ left: 4, right: 4 });
      Column.borderRadius(CORNER_RADIUS_CLICKED);
      Column.backgroundColor(this.itemBackground[index] ?? TOOLBAR_BG);
      Column.onHover((isHover) => {
        this.itemBackground[index] = isHover ? COLOR_HOVER : TOOLBAR_BG;
      });
      Column.onTouch((event) => {
        this.itemBackground[index] = event && event.type === 0 ? CLICK_EFFECT : TOOLBAR_BG;
      });
      Column.bindMenu(this.menuContent, { placement: 'top' });
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Image.create(PUBLIC_MORE);
      Image.width(IMAGE_SIZE_WIDTH_HEIGHT);
      Image.height(IMAGE_SIZE_WIDTH_HEIGHT);
      Image.fillColor(TOOLBAR_ICON);
      Image.margin({ top: 8, bottom: 2 });
    }, Image);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(this.moreText);
      Text.fontColor(TOOLBAR_TEXT);
      Text.fontSize(TEXT_SIZE_CAPTION);
      Text.minFontSize(TEXT_MIN_SIZE);
      Text.maxLines(TEXT_MAX_LINES);
    }, Text);
    Text.pop();
    Column.pop();
  }

  TabBuilder(index, parent = null) {
    const entry = this.entries()[index];
    const state = entry.state ?? ItemState.ENABLE;
    const colour = this.itemColour(index, state);
    const enabled = state !== ItemState.DISABLE;
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.width('100%');
      Column.height('100%');
      Column.padding({ left: 4, right: 4 });
      Column.borderRadius(CORNER_RADIUS_CLICKED);
      Column.opacity(enabled ? 1 : DISABLE_OPACITY);
      Column.enabled(enabled);
      Column.focusable(enabled);
      Column.backgroundColor(this.itemBackground[index] ?? TOOLBAR_BG);
      // A disabled entry does not act, whatever reaches it.
      Column.onClick(() => enabled && this.activateItem(index, entry.action));
      Column.onKeyEvent((event) => enabled && this.onItemKey(event, index, entry.action));
      Column.onHover((isHover) => {
        this.itemBackground[index] = isHover ? COLOR_HOVER : TOOLBAR_BG;
      });
      Column.onTouch((event) => {
        this.itemBackground[index] = event && event.type === 0 ? CLICK_EFFECT : TOOLBAR_BG;
      });
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Image.create(entry.icon);
      Image.width(IMAGE_SIZE_WIDTH_HEIGHT);
      Image.height(IMAGE_SIZE_WIDTH_HEIGHT);
      Image.fillColor(colour.icon);
      Image.margin({ top: 8, bottom: 2 });
      Image.objectFit('contain');
    }, Image);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(entry.content);
      Text.fontColor(colour.text);
      Text.fontSize(TEXT_SIZE_CAPTION);
      Text.minFontSize(TEXT_MIN_SIZE);
      Text.maxLines(TEXT_MAX_LINES);
      Text.textOverflow({ overflow: 'ellipsis' });
    }, Text);
    Text.pop();
    Column.pop();
  }

  initialRender() {
    const entries = this.entries();
    const shown = entries.length > TOOLBAR_LIST_NORMORL ? TOOLBAR_LIST_NORMORL - 1 : entries.length;
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.width('100%');
      Column.constraintSize({ minHeight: 56, maxHeight: 56 });
      Column.backgroundColor(TOOLBAR_BG);
      Column.focusBox({ strokeColor: COLOR_PRIMARY });
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.width('100%');
      Row.height(56);
      Row.padding({ left: 4, right: 4 });
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, entries.slice(0, shown), (item, index) => this.TabBuilder(index));
    }, ForEach);
    ForEach.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (entries.length > TOOLBAR_LIST_NORMORL) {
        this.ifElseBranchUpdateFunction(0, () => this.MoreTabBuilder(TOOLBAR_LIST_NORMORL - 1));
      }
    }, If);
    If.pop();
    Row.pop();
    Column.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

export default { ToolBarOptions, ToolBar };
