/*
 * Mivo UI component module "lumoui.advanced.SubHeader": a section header
 * with an optional icon or drop-down, one or two titles, and a trailing
 * part: a text with an arrow, a text button, a group of icons or a
 * loading indicator.
 */
const KeyCode = globalThis.requireNapi('multimodalInput.keyCode').KeyCode;

export const OperationType = Object.freeze({ TEXT_ARROW: 0, BUTTON: 1, ICON_GROUP: 2, LOADING: 3 });

const CLICK_EFFECT = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_click_effect'], bundleName: '', moduleName: '' };
const HOVER_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_hover'], bundleName: '', moduleName: '' };
const TITLEBAR_ICON_PRESSED = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_icon_pressed'], bundleName: '', moduleName: '' };
const FOCUSED_OUTLINE = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_focused_outline'], bundleName: '', moduleName: '' };
const CORNER_RADIUS_CLICKED = { id: -1, type: 10002, params: ['sys.float.mivo_id_corner_radius_clicked'], bundleName: '', moduleName: '' };
const TITLEBAR_ICON = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_icon'], bundleName: '', moduleName: '' };
const ARROW_RIGHT = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_arrow_right'], bundleName: '', moduleName: '' };
const SUB_TITLE1_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_sub_title1'], bundleName: '', moduleName: '' };
const SUB_TITLE3_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_sub_title3'], bundleName: '', moduleName: '' };
const BODY2_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body2'], bundleName: '', moduleName: '' };
const BUTTON2_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_button2'], bundleName: '', moduleName: '' };
const TEXT_PRIMARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };
const TEXT_SECONDARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_secondary'], bundleName: '', moduleName: '' };
const TEXT_PRIMARY_ACTIVATED = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary_activated'], bundleName: '', moduleName: '' };
const COLOR_PRIMARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_primary'], bundleName: '', moduleName: '' };
const COLOR_TERTIARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_tertiary'], bundleName: '', moduleName: '' };
const SUB_BACKGROUND = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_sub_background_transparent'], bundleName: '', moduleName: '' };
const MAX_PADDING_START = { id: -1, type: 10002, params: ['sys.float.mivo_id_max_padding_start'], bundleName: '', moduleName: '' };
const MAX_PADDING_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_max_padding_end'], bundleName: '', moduleName: '' };
const DEFAULT_PADDING_START = { id: -1, type: 10002, params: ['sys.float.mivo_id_default_padding_start'], bundleName: '', moduleName: '' };
const DEFAULT_PADDING_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_default_padding_end'], bundleName: '', moduleName: '' };

const isActivation = (event) => Boolean(event)
  && (event.keyCode === KeyCode.KEYCODE_ENTER || event.keyCode === KeyCode.KEYCODE_SPACE);

export class SubHeader extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__icon = new SynchedPropertyObjectOneWayPU(params.icon, this, 'icon');
    this.__primaryTitle = new SynchedPropertySimpleOneWayPU(params.primaryTitle, this, 'primaryTitle');
    this.__secondaryTitle = new SynchedPropertySimpleOneWayPU(params.secondaryTitle, this, 'secondaryTitle');
    this.__select = new SynchedPropertyObjectOneWayPU(params.select, this, 'select');
    this.__operationType = new SynchedPropertySimpleOneWayPU(params.operationType, this, 'operationType');
    this.operationItem = undefined;
    this.__isDuplicateLine = new ObservedPropertySimplePU(false, this, 'isDuplicateLine');
    this.__textArrowBgColor = new ObservedPropertyObjectPU(Color.Transparent, this, 'textArrowBgColor');
    this.__buttonBgColor = new ObservedPropertyObjectPU(Color.Transparent, this, 'buttonBgColor');
    this.__flexWidth = new ObservedPropertySimplePU(0, this, 'flexWidth');
    this.__textArrowWidth = new ObservedPropertySimplePU(0, this, 'textArrowWidth');
    this.__textArrowFocus = new ObservedPropertySimplePU(false, this, 'textArrowFocus');
    this.__buttonFocus = new ObservedPropertySimplePU(false, this, 'buttonFocus');
    this.__arrowWidth = new ObservedPropertySimplePU(0, this, 'arrowWidth');
    this.__buttonWidth = new ObservedPropertySimplePU(0, this, 'buttonWidth');
    this.focusBorderWidth = 2;
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.operationType === undefined) {
      this.__operationType.set(OperationType.BUTTON);
    }
    if (params.operationItem !== undefined) {
      this.operationItem = params.operationItem;
    }
    if (params.isDuplicateLine !== undefined) {
      this.isDuplicateLine = params.isDuplicateLine;
    }
    if (params.textArrowBgColor !== undefined) {
      this.textArrowBgColor = params.textArrowBgColor;
    }
    if (params.buttonBgColor !== undefined) {
      this.buttonBgColor = params.buttonBgColor;
    }
    if (params.flexWidth !== undefined) {
      this.flexWidth = params.flexWidth;
    }
    if (params.textArrowWidth !== undefined) {
      this.textArrowWidth = params.textArrowWidth;
    }
    if (params.textArrowFocus !== undefined) {
      this.textArrowFocus = params.textArrowFocus;
    }
    if (params.buttonFocus !== undefined) {
      this.buttonFocus = params.buttonFocus;
    }
    if (params.arrowWidth !== undefined) {
      this.arrowWidth = params.arrowWidth;
    }
    if (params.buttonWidth !== undefined) {
      this.buttonWidth = params.buttonWidth;
    }
    if (params.focusBorderWidth !== undefined) {
      this.focusBorderWidth = params.focusBorderWidth;
    }
  }

  updateStateVars(params) {
    this.__icon.reset(params.icon);
    this.__primaryTitle.reset(params.primaryTitle);
    this.__secondaryTitle.reset(params.secondaryTitle);
    this.__select.reset(params.select);
    this.__operationType.reset(params.operationType);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of [
      'icon', 'primaryTitle', 'secondaryTitle', 'select', 'operationType', 'isDuplicateLine',
      'textArrowBgColor', 'buttonBgColor', 'flexWidth', 'textArrowWidth', 'textArrowFocus',
      'buttonFocus', 'arrowWidth', 'buttonWidth'
    ]) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of [
      'icon', 'primaryTitle', 'secondaryTitle', 'select', 'operationType', 'isDuplicateLine',
      'textArrowBgColor', 'buttonBgColor', 'flexWidth', 'textArrowWidth', 'textArrowFocus',
      'buttonFocus', 'arrowWidth', 'buttonWidth'
    ]) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get icon() {
    return this.__icon.get();
  }

  set icon(newValue) {
    this.__icon.set(newValue);
  }

  get primaryTitle() {
    return this.__primaryTitle.get();
  }

  set primaryTitle(newValue) {
    this.__primaryTitle.set(newValue);
  }

  get secondaryTitle() {
    return this.__secondaryTitle.get();
  }

  set secondaryTitle(newValue) {
    this.__secondaryTitle.set(newValue);
  }

  get select() {
    return this.__select.get();
  }

  set select(newValue) {
    this.__select.set(newValue);
  }

  get operationType() {
    return this.__operationType.get();
  }

  set operationType(newValue) {
    this.__operationType.set(newValue);
  }

  get isDuplicateLine() {
    return this.__isDuplicateLine.get();
  }

  set isDuplicateLine(newValue) {
    this.__isDuplicateLine.set(newValue);
  }

  get textArrowBgColor() {
    return this.__textArrowBgColor.get();
  }

  set textArrowBgColor(newValue) {
    this.__textArrowBgColor.set(newValue);
  }

  get buttonBgColor() {
    return this.__buttonBgColor.get();
  }

  set buttonBgColor(newValue) {
    this.__buttonBgColor.set(newValue);
  }

  get flexWidth() {
    return this.__flexWidth.get();
  }

  set flexWidth(newValue) {
    this.__flexWidth.set(newValue);
  }

  get textArrowWidth() {
    return this.__textArrowWidth.get();
  }

  set textArrowWidth(newValue) {
    this.__textArrowWidth.set(newValue);
  }

  get textArrowFocus() {
    return this.__textArrowFocus.get();
  }

  set textArrowFocus(newValue) {
    this.__textArrowFocus.set(newValue);
  }

  get buttonFocus() {
    return this.__buttonFocus.get();
  }

  set buttonFocus(newValue) {
    this.__buttonFocus.set(newValue);
  }

  get arrowWidth() {
    return this.__arrowWidth.get();
  }

  set arrowWidth(newValue) {
    this.__arrowWidth.set(newValue);
  }

  get buttonWidth() {
    return this.__buttonWidth.get();
  }

  set buttonWidth(newValue) {
    this.__buttonWidth.set(newValue);
  }

  // The trailing items as a list; one item may be given alone.
  operationItems() {
    if (Array.isArray(this.operationItem)) {
      return this.operationItem.filter((item) => item && typeof item === 'object');
    }
    return this.operationItem && typeof this.operationItem === 'object' ? [this.operationItem] : [];
  }

  kind() {
    return Object.values(OperationType).includes(this.operationType) ? this.operationType : OperationType.BUTTON;
  }

  runAction(item) {
    if (item && typeof item.action === 'function') {
      item.action();
    }
  }

  pressedColour(event) {
    return event && event.type === TouchType.Down ? CLICK_EFFECT : Color.Transparent;
  }

  ListTextStyle(content, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(content);
      Text.fontSize(SUB_TITLE3_SIZE);
      Text.fontColor(TEXT_SECONDARY);
      Text.fontWeight(FontWeight.Medium);
      Text.maxLines(this.isDuplicateLine ? 1 : 2);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
    }, Text);
    Text.pop();
  }

  ListIconStyle(content, icon, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Image.create(icon);
      Image.width(16);
      Image.height(16);
      Image.margin({ right: 8 });
      Image.fillColor(TEXT_SECONDARY);
    }, Image);
    this.ListTextStyle(content);
    Row.pop();
  }

  ContentTextStyle(content, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(content);
      Text.fontSize(SUB_TITLE1_SIZE);
      Text.fontColor(TEXT_PRIMARY);
      Text.fontWeight(FontWeight.Medium);
      Text.maxLines(2);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
    }, Text);
    Text.pop();
  }

  SubTextStyle(primary, secondary, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.alignItems(HorizontalAlign.Start);
    }, Column);
    this.ContentTextStyle(primary);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(secondary);
      Text.fontSize(SUB_TITLE3_SIZE);
      Text.fontColor(TEXT_SECONDARY);
      Text.maxLines(2);
      Text.margin({ top: 2 });
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
    }, Text);
    Text.pop();
    Column.pop();
  }

  SelectStyle(select, parent = null) {
    const options = Array.isArray(select.options) ? select.options : [];
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Select.create(options);
      Select.selected(select.selected);
      Select.value(select.value);
      Select.font({ size: SUB_TITLE1_SIZE, weight: FontWeight.Medium });
      Select.fontColor(TEXT_PRIMARY);
      Select.onSelect((index, value) => {
        if (typeof select.onSelect === 'function') {
          select.onSelect(index, value);
        }
      });
    }, Select);
    Select.pop();
  }

  LoadingProcessStyle(parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      LoadingProgress.create();
      LoadingProgress.width(24);
      LoadingProgress.height(24);
      LoadingProgress.color(COLOR_TERTIARY);
    }, LoadingProgress);
  }

  TextArrowStyle(item, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.padding({ left: 8, right: 4 });
      Row.borderRadius(CORNER_RADIUS_CLICKED);
      Row.backgroundColor(this.textArrowBgColor);
      Row.border(this.textArrowFocus ? { width: this.focusBorderWidth, color: FOCUSED_OUTLINE } : { width: 0 });
      Row.focusable(true);
      Row.onFocus(() => {
        this.textArrowFocus = true;
      });
      Row.onBlur(() => {
        this.textArrowFocus = false;
      });
      Row.onHover((isHover) => {
        this.textArrowBgColor = isHover ? HOVER_COLOR : Color.Transparent;
      });
      Row.onTouch((event) => {
        this.textArrowBgColor = this.pressedColour(event);
      });
      Row.onKeyEvent((event) => {
        if (isActivation(event) && event.type === KeyType.Up) {
          this.runAction(item);
        }
      });
      Row.onClick(() => this.runAction(item));
      Row.onAreaChange((oldArea, newArea) => {
        this.textArrowWidth = Number(newArea.width) || 0;
      });
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(item ? item.value : '');
      Text.fontSize(BODY2_SIZE);
      Text.fontColor(TEXT_SECONDARY);
      Text.maxLines(2);
      Text.constraintSize({ maxWidth: Math.max(0, this.flexWidth - this.arrowWidth) });
    }, Text);
    Text.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Image.create(ARROW_RIGHT);
      Image.width(12);
      Image.height(24);
      Image.fillColor(COLOR_TERTIARY);
      Image.onAreaChange((oldArea, newArea) => {
        this.arrowWidth = Number(newArea.width) || 0;
      });
    }, Image);
    Row.pop();
  }

  ButtonStyle(item, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Button.create();
      Button.padding({ left: 8, right: 8 });
      Button.backgroundColor(this.buttonBgColor);
      Button.borderRadius(CORNER_RADIUS_CLICKED);
      Button.border(this.buttonFocus ? { width: this.focusBorderWidth, color: FOCUSED_OUTLINE } : { width: 0 });
      Button.onFocus(() => {
        this.buttonFocus = true;
      });
      Button.onBlur(() => {
        this.buttonFocus = false;
      });
      Button.onHover((isHover) => {
        this.buttonBgColor = isHover ? HOVER_COLOR : Color.Transparent;
      });
      Button.onTouch((event) => {
        this.buttonBgColor = this.pressedColour(event);
      });
      Button.onKeyEvent((event) => {
        if (isActivation(event) && event.type === KeyType.Up) {
          this.runAction(item);
        }
      });
      Button.onClick(() => this.runAction(item));
      Button.onAreaChange((oldArea, newArea) => {
        this.buttonWidth = Number(newArea.width) || 0;
      });
    }, Button);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(item ? item.value : '');
      Text.fontSize(BUTTON2_SIZE);
      Text.fontColor(TEXT_PRIMARY_ACTIVATED);
      Text.fontWeight(FontWeight.Medium);
      Text.focusable(true);
    }, Text);
    Text.pop();
    Button.pop();
  }

  leadingPart() {
    if (this.select) {
      this.SelectStyle(this.select);
    } else if (this.secondaryTitle && this.icon) {
      this.ListIconStyle(this.secondaryTitle, this.icon);
    } else if (this.secondaryTitle && this.primaryTitle) {
      this.SubTextStyle(this.primaryTitle, this.secondaryTitle);
    } else if (this.secondaryTitle) {
      this.ListTextStyle(this.secondaryTitle);
    } else {
      this.ContentTextStyle(this.primaryTitle);
    }
  }

  trailingPart() {
    const items = this.operationItems();
    switch (this.kind()) {
      case OperationType.TEXT_ARROW:
        this.TextArrowStyle(items[0]);
        break;
      case OperationType.ICON_GROUP:
        items.slice(0, 3).forEach((item) => {
          ViewPU.create(new IconGroup(this, { item }, undefined, -1));
        });
        break;
      case OperationType.LOADING:
        this.LoadingProcessStyle();
        break;
      default:
        this.ButtonStyle(items[0]);
        break;
    }
  }

  initialRender() {
    this.isDuplicateLine = Boolean(this.primaryTitle && this.secondaryTitle);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Flex.create({ justifyContent: FlexAlign.SpaceBetween, alignItems: ItemAlign.End });
      Flex.width('100%');
      Flex.padding({ left: MAX_PADDING_START, right: MAX_PADDING_END, top: 8, bottom: 8 });
      Flex.backgroundColor(SUB_BACKGROUND);
      Flex.constraintSize({ minHeight: this.isDuplicateLine ? 56 : 48 });
      Flex.onAreaChange((oldArea, newArea) => {
        this.flexWidth = Number(newArea.width) || 0;
      });
    }, Flex);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.margin({ right: DEFAULT_PADDING_END });
    }, Row);
    this.leadingPart();
    Row.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.padding({ left: DEFAULT_PADDING_START });
      Row.justifyContent(FlexAlign.End);
    }, Row);
    this.trailingPart();
    Row.pop();
    Flex.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class IconGroup extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__bgColor = new ObservedPropertyObjectPU(Color.Transparent, this, 'bgColor');
    this.__isFocus = new ObservedPropertySimplePU(false, this, 'isFocus');
    this.item = undefined;
    this.focusBorderWidth = 2;
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.bgColor !== undefined) {
      this.bgColor = params.bgColor;
    }
    if (params.isFocus !== undefined) {
      this.isFocus = params.isFocus;
    }
    if (params.item !== undefined) {
      this.item = params.item;
    }
    if (params.focusBorderWidth !== undefined) {
      this.focusBorderWidth = params.focusBorderWidth;
    }
  }

  updateStateVars(params) {

  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of ['bgColor', 'isFocus']) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of ['bgColor', 'isFocus']) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get bgColor() {
    return this.__bgColor.get();
  }

  set bgColor(newValue) {
    this.__bgColor.set(newValue);
  }

  get isFocus() {
    return this.__isFocus.get();
  }

  set isFocus(newValue) {
    this.__isFocus.set(newValue);
  }

  activate() {
    if (this.item && typeof this.item.action === 'function') {
      this.item.action();
    }
  }

  initialRender() {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.width(32);
      Row.height(32);
      Row.margin({ left: 8 });
      Row.justifyContent(FlexAlign.Center);
      Row.borderRadius(CORNER_RADIUS_CLICKED);
      Row.backgroundColor(this.bgColor);
      Row.border(this.isFocus ? { width: this.focusBorderWidth, color: FOCUSED_OUTLINE } : { width: 0 });
      Row.focusable(true);
      Row.onFocus(() => {
        this.isFocus = true;
      });
      Row.onBlur(() => {
        this.isFocus = false;
      });
      Row.onHover((isHover) => {
        this.bgColor = isHover ? HOVER_COLOR : Color.Transparent;
      });
      Row.onTouch((event) => {
        this.bgColor = event && event.type === TouchType.Down ? CLICK_EFFECT : Color.Transparent;
      });
      Row.onKeyEvent((event) => {
        if (isActivation(event) && event.type === KeyType.Up) {
          this.activate();
        }
      });
      Row.onClick(() => this.activate());
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Image.create(this.item ? this.item.value : undefined);
      Image.width(24);
      Image.height(24);
      Image.fillColor(COLOR_PRIMARY);
      Image.focusable(true);
    }, Image);
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

export default { OperationType, SubHeader };
