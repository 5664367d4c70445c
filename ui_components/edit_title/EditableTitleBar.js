/*
 * Mivo UI component module "lumoui.advanced.EditableTitleBar": a title bar
 * for editing, with a back or cancel icon, the title, extra menu icons and
 * a save icon.
 */
const KeyCode = globalThis.requireNapi('multimodalInput.keyCode').KeyCode;

export const EditableLeftIconType = Object.freeze({ Back: 0, Cancel: 1 });

const PUBLIC_BACK = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMAAAADACAYAAABS3GwHAAABy0lEQVR42u3XQQ3AIBQFQWRUAAbwL641wJmE7kyCgZ+3STsGAAAAAAAAAAAAAAAAAAAAAHDAM9e7ey5DcvhCwPCFgPGLAOMXAMYvAoxfANTHLwLy4xcA6fELgPT4BUB6/AIgPX4BYPxQHL8AMH4ojl8AGD8YPxg/GD8YPxg/GD8YPxg/GD8YPxg/GD8YPxg/GD/Gb/wYv/Fj/MaP8Rs/xm/8GL/xY/zGj/EbP8Zv/Bi/8WP8xo/xGz/Gb/wYPxg/GD8YPxg/GD8YPxg/GD8YPxg/GD8YPxg/GD/Gb/wYv/Fj/MaP8Rs/xm/8GL/xY/zGjwCMH+M3fgRg/Bi/8SMA40cAxo8ABIBPIBHgJ9i1EQGUAxABIhAB9QBEgAhEgAhEgAhEgAhcHRGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAD/isDFEQGUI3BtRADlCFyadASuTDoCFyYdgeuSjsBlyUbgoqQjcE2yEbgi6QhckGwELkcyBJciGYLLAAAAAAAAAAAAAAAAAAAAAHCHD9WHO6M0UEPqAAAAAElFTkSuQmCC';
const PUBLIC_CANCEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMAAAADACAYAAABS3GwHAAACUklEQVR42u3dwQkEIRREQcMwgEnA/IPTBOau8Kpgzwvd/WH35BgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAARM1v7b+PZOSfDF4R8he8IuQvfCXIXwFKkL0CFCF7JShC7kpQhtwVoQyZK0Mh8laIUmStFMXIWTH5cmSsoGxBslVStii5KitbljwVli1NlorLFidDBWYLlJ0is0XKzBFkC5WVI8gWKyNHkC1YNo4gW7RMHEG2cFk4gmzxMnAE2QEYP9khGD/ZQRg/2WEYP9mBGD/ZoRg/2cEYP9nhGD/ZARk/2SEZP9kjMH6yR2D8ZI/A+MkegfGTPQLjJ3sExk/2CIyf7BEYP47A+HEExo8jMH4cgfHjCIwfR2D8OALjxxEYP47A+HEExo8jMH4cgfGTPwINkD0CyeMAwE8g8CcYeuN3BOTH7wjIj98RkB+/IyA/fkdAfvyOgPz4HQH58TsC8uN3BOTH7wjIj98RkB+/I+Cp8b/w3eCBDIzfE0kYv0fyMH7PpGL8HsrG+G8PyxGQHb8jID9+R4ABOQIMxxFgMI4AQ3EEGIgjwDAcAQbhCDAER2D8+QHIwPjzxcvC+POFy8T480XLxvjzBcvI+PPFysr484XKzPjzRcpOgfkCZai4fHGyVFq+MHkqK1+WXBWVL0m2CsoXJGPlbDnLOVuMlGWdLUXC8s4WIl2ZZ8uQrNyzZUhU7tkipCn7bBFSlH22BAnKP1uC5OSfLEJS8k8WIRn5AwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAHDDAZlzHFFH4xA0AAAAAElFTkSuQmCC';
const PUBLIC_OK = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMAAAADACAYAAABS3GwHAAAB/0lEQVR42u3TQQ0AIRAEQWQg4AzgXxwYuCcf0lUJBpaeMQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACAB81v7b/nMiTDNwSEbwiI3wgwAANA/EaA+A2AevxGQD5+AyAdvwFgAFCN3wBIx28AiB+K8RsA4gcDAPGD+EH8IH4QPxgAiB/ED+IH8YP4wQBA/CB+ED+IH/GLHwMwAMQvfsQvfsQvfsQvfsQvfgzAABC/+BG/+BG/+BG/+BG/+DEAED+3PsllxO+DHFj8Psexxe9zHF38PsjxDcDn+ADx+yAfIX4f5EPE75PcVfz5j3JTt81/lpu6q89yT/csf1jh09zRx2U/z/18XvYT3c0nZj/TvXxk+lPdygiyH+tGRpD9YLcxguxHu4kRZD/cLYwg+/FuYATpAAzACLIjEL8RZEcgfrIjED/ZEYif7AjET3oEBkB2BOInOwLxkx2B+MmOQPxkRyB+0iMwALIjED/ZEYif7AjET3YE4ic7AvGTHoEBkB2B+MmOQPykRyB+jED8GIH4MQIDwAjEjxGIHyMQP0YgfoxA/BiBAWAE4scIxI8R+AGyI3B5siNwcdIjcG2yI3BlsiNwXbIjcFWyI3BNsiNwRdIjcEGyI3A5kkNwKZJDcBkAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAmg4W8zGu0z2YcAAAAABJRU5ErkJggg==';

const CLICK_EFFECT = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_click_effect'], bundleName: '', moduleName: '' };
const HOVER_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_hover'], bundleName: '', moduleName: '' };
const TITLEBAR_ICON_PRESSED = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_icon_pressed'], bundleName: '', moduleName: '' };
const FOCUSED_OUTLINE = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_focused_outline'], bundleName: '', moduleName: '' };
const CORNER_RADIUS_CLICKED = { id: -1, type: 10002, params: ['sys.float.mivo_id_corner_radius_clicked'], bundleName: '', moduleName: '' };
const TITLEBAR_ICON = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_icon'], bundleName: '', moduleName: '' };
const TEXT_PRIMARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };
const DEFAULT_PADDING_START = { id: -1, type: 10002, params: ['sys.float.mivo_id_default_padding_start'], bundleName: '', moduleName: '' };
const DEFAULT_PADDING_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_default_padding_end'], bundleName: '', moduleName: '' };
const TITLE_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_headline8'], bundleName: '', moduleName: '' };
const TITLE_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_text'], bundleName: '', moduleName: '' };
const PARAGRAPH_MARGIN_XS = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_paragraph_margin_xs'], bundleName: '', moduleName: '' };
const PARAGRAPH_MARGIN_M = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_paragraph_margin_m'], bundleName: '', moduleName: '' };
const BACKGROUND = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_background'], bundleName: '', moduleName: '' };
const MARGIN_VERTICAL_L = { id: -1, type: 10002, params: ['sys.float.mivo_id_elements_margin_vertical_l'], bundleName: '', moduleName: '' };

export class EditableTitleBar extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.leftIconStyle = EditableLeftIconType.Back;
    this.title = '';
    this.menuItems = [];
    this.onSave = undefined;
    this.onCancel = undefined;
    this.__titleMaxWidth = new ObservedPropertySimplePU(0, this, 'titleMaxWidth');
    this.__backActive = new ObservedPropertySimplePU(false, this, 'backActive');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.leftIconStyle !== undefined) {
      this.leftIconStyle = params.leftIconStyle;
    }
    if (params.title !== undefined) {
      this.title = params.title;
    }
    if (params.menuItems !== undefined) {
      this.menuItems = params.menuItems;
    }
    if (params.onSave !== undefined) {
      this.onSave = params.onSave;
    }
    if (params.onCancel !== undefined) {
      this.onCancel = params.onCancel;
    }
    if (params.titleMaxWidth !== undefined) {
      this.titleMaxWidth = params.titleMaxWidth;
    }
    if (params.backActive !== undefined) {
      this.backActive = params.backActive;
    }
  }

  updateStateVars(params) {

  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of ['titleMaxWidth', 'backActive']) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of ['titleMaxWidth', 'backActive']) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get titleMaxWidth() {
    return this.__titleMaxWidth.get();
  }

  set titleMaxWidth(newValue) {
    this.__titleMaxWidth.set(newValue);
  }

  get backActive() {
    return this.__backActive.get();
  }

  set backActive(newValue) {
    this.__backActive.set(newValue);
  }

  leftIcon() {
    return this.leftIconStyle === EditableLeftIconType.Cancel ? PUBLIC_CANCEL : PUBLIC_BACK;
  }

  onLeftIcon() {
    if (typeof this.onCancel === 'function') {
      this.onCancel();
    } else if (this.leftIconStyle !== EditableLeftIconType.Cancel) {
      this.getUIContext().getRouter().back();
    }
  }

  updateTitleMaxWidth(barWidth) {
    const menuCount = Math.min(Array.isArray(this.menuItems) ? this.menuItems.length : 0,
      EditableTitleBar.maxCountOfExtraItems) + 1;
    const width = Number(barWidth) - EditableTitleBar.leftPadding - EditableTitleBar.rightPadding
      - EditableTitleBar.titlePadding - ImageMenuItem.imageHotZoneWidth * (menuCount + 1);
    this.titleMaxWidth = Number.isFinite(width) && width > 0 ? width : 0;
  }

  initialRender() {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Flex.create({ justifyContent: FlexAlign.SpaceBetween, alignItems: ItemAlign.Stretch });
      Flex.width('100%');
      Flex.height(EditableTitleBar.totalHeight);
      Flex.backgroundColor(BACKGROUND);
      Flex.onAreaChange((oldArea, newArea) => this.updateTitleMaxWidth(newArea.width));
    }, Flex);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.margin({ left: EditableTitleBar.leftPadding });
      Row.padding({ left: DEFAULT_PADDING_START });
    }, Row);
    ViewPU.create(new ImageMenuItem(this, {
      item: { value: this.leftIcon(), isEnabled: true, action: () => this.onLeftIcon() },
    }, undefined, -1));
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.justifyContent(FlexAlign.Center);
      Column.alignItems(HorizontalAlign.Start);
      Column.margin({ left: EditableTitleBar.titlePadding, top: MARGIN_VERTICAL_L, bottom: MARGIN_VERTICAL_L });
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(this.title);
      Text.fontWeight(FontWeight.Medium);
      Text.fontSize(TITLE_SIZE);
      Text.fontColor(TITLE_COLOR);
      Text.maxLines(1);
      Text.margin({ top: PARAGRAPH_MARGIN_XS, bottom: PARAGRAPH_MARGIN_M });
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
      Text.constraintSize({ maxWidth: this.titleMaxWidth });
    }, Text);
    Text.pop();
    Column.pop();
    Row.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.margin({ right: EditableTitleBar.rightPadding });
      Row.padding({ right: DEFAULT_PADDING_END });
    }, Row);
    ViewPU.create(new EditableTitleBarMenuSection(this, { menuItems: this.menuItems, onSave: this.onSave }, undefined, -1));
    Row.pop();
    Flex.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
EditableTitleBar.maxCountOfExtraItems = 2;
EditableTitleBar.totalHeight = 56;
EditableTitleBar.leftPadding = 12;
EditableTitleBar.rightPadding = 12;
EditableTitleBar.titlePadding = 16;

class EditableTitleBarMenuSection extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.menuItems = [];
    this.onSave = undefined;
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.menuItems !== undefined) {
      this.menuItems = params.menuItems;
    }
    if (params.onSave !== undefined) {
      this.onSave = params.onSave;
    }
  }

  updateStateVars(params) {

  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of []) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of []) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }


  // The extra icons, at most maxCountOfExtraItems of them, then the save icon.
  extraItems() {
    const items = Array.isArray(this.menuItems) ? this.menuItems.filter((item) => item && typeof item === 'object') : [];
    return items.slice(0, EditableTitleBar.maxCountOfExtraItems);
  }

  initialRender() {
    const items = [...this.extraItems(), { value: PUBLIC_OK, isEnabled: true, action: () => typeof this.onSave === 'function' && this.onSave() }];
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.height('100%');
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, items, (item) => {
        ViewPU.create(new ImageMenuItem(this, { item }, undefined, -1));
      });
    }, ForEach);
    ForEach.pop();
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class ImageMenuItem extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.item = undefined;
    this.__isOnFocus = new ObservedPropertySimplePU(false, this, 'isOnFocus');
    this.__isOnHover = new ObservedPropertySimplePU(false, this, 'isOnHover');
    this.__isOnClick = new ObservedPropertySimplePU(false, this, 'isOnClick');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.item !== undefined) {
      this.item = params.item;
    }
    if (params.isOnFocus !== undefined) {
      this.isOnFocus = params.isOnFocus;
    }
    if (params.isOnHover !== undefined) {
      this.isOnHover = params.isOnHover;
    }
    if (params.isOnClick !== undefined) {
      this.isOnClick = params.isOnClick;
    }
  }

  updateStateVars(params) {

  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of ['isOnFocus', 'isOnHover', 'isOnClick']) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of ['isOnFocus', 'isOnHover', 'isOnClick']) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get isOnFocus() {
    return this.__isOnFocus.get();
  }

  set isOnFocus(newValue) {
    this.__isOnFocus.set(newValue);
  }

  get isOnHover() {
    return this.__isOnHover.get();
  }

  set isOnHover(newValue) {
    this.__isOnHover.set(newValue);
  }

  get isOnClick() {
    return this.__isOnClick.get();
  }

  set isOnClick(newValue) {
    this.__isOnClick.set(newValue);
  }

  getFgColor() {
    return this.isOnClick ? TITLEBAR_ICON_PRESSED : TITLEBAR_ICON;
  }

  getBgColor() {
    if (this.isOnClick) {
      return CLICK_EFFECT;
    }
    return this.isOnHover ? HOVER_COLOR : Color.Transparent;
  }

  enabled() {
    return Boolean(this.item) && this.item.isEnabled !== false;
  }

  activate() {
    if (this.enabled() && typeof this.item.action === 'function') {
      this.item.action();
    }
  }

  initialRender() {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.width(ImageMenuItem.imageHotZoneWidth);
      Row.height(ImageMenuItem.imageHotZoneWidth);
      Row.borderRadius(ImageMenuItem.buttonBorderRadius);
      Row.justifyContent(FlexAlign.Center);
      Row.opacity(this.enabled() ? 1 : ImageMenuItem.disabledImageOpacity);
      Row.enabled(this.enabled());
      Row.key(undefined);
      Row.focusable(this.enabled());
      Row.border(this.isOnFocus ? { width: ImageMenuItem.focusBorderWidth, color: FOCUSED_OUTLINE, style: 'solid' }
        : { width: 0 });
      Row.backgroundColor(this.getBgColor());
      Row.onFocus(() => {
        this.isOnFocus = true;
      });
      Row.onBlur(() => {
        this.isOnFocus = false;
      });
      Row.onHover((isOn) => {
        this.isOnHover = isOn;
      });
      Row.onKeyEvent((event) => {
        if (event && (event.keyCode === KeyCode.KEYCODE_ENTER || event.keyCode === KeyCode.KEYCODE_SPACE)) {
          this.isOnClick = event.type === KeyType.Down;
          if (event.type === KeyType.Up) {
            this.activate();
          }
        }
      });
      Row.onTouch((event) => {
        if (event && event.type === TouchType.Down) {
          this.isOnClick = true;
        } else if (event && (event.type === TouchType.Up || event.type === TouchType.Cancel)) {
          this.isOnClick = false;
        }
      });
      Row.onClick(() => this.activate());
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Image.create(this.item ? this.item.value : undefined);
      Image.width(ImageMenuItem.imageSize);
      Image.height(ImageMenuItem.imageSize);
      Image.fillColor(this.getFgColor());
      Image.focusable(false);
    }, Image);
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
ImageMenuItem.imageSize = 24;
ImageMenuItem.imageHotZoneWidth = 48;
ImageMenuItem.buttonBorderRadius = 8;
ImageMenuItem.focusBorderWidth = 2;
ImageMenuItem.disabledImageOpacity = 0.4;

export default { EditableLeftIconType, EditableTitleBar };
