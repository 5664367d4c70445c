/*
 * Mivo UI component module "lumoui.advanced.ComposeTitleBar": a title bar
 * with an optional back arrow and portrait, a title, an optional subtitle
 * and a menu whose overflow opens from a "more" icon.
 *
 * Of the two embedded icons, PUBLIC_MORE is the "more" icon and PUBLIC_BACK
 * stands in for the back arrow resource while that cannot be shown.
 */
const KeyCode = globalThis.requireNapi('multimodalInput.keyCode').KeyCode;

const PUBLIC_MORE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMAAAADACAYAAABS3GwHAAABWElEQVR42u3cyQ2EQAwEQIdBACRA/sFBBmge4ENTJW0Abblf7DgCAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACI47zut5988m239NOHKZ8yfDq4KYOUTxF+H17XIcqnBGnD6zZE+ZQgfXhdhiifEpQNr3qI8ilB+fCqhiifElgQ+RSgw/CyhyifElgQ+RTAgsinAE2GlzVE+ZTAgsinABZEPgWwIPIpgAWRTwEsiHwKYEHkUwALIp9vAT4UyedLsAWRTwEsiHz+EervwvJ5D2BB5PMqzJNB+bwL9mhcPpchnA2RbycOR8nnOpzTgfK5Eep4rHwsD1M++QAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAYLoHrkqIdEZ+qt0AAAAASUVORK5CYII=';
const PUBLIC_BACK = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMAAAADACAYAAABS3GwHAAABy0lEQVR42u3XQQ3AIBQFQWRUAAbwL641wJmE7kyCgZ+3STsGAAAAAAAAAAAAAAAAAAAAAHDAM9e7ey5DcvhCwPCFgPGLAOMXAMYvAoxfANTHLwLy4xcA6fELgPT4BUB6/AIgPX4BYPxQHL8AMH4ojl8AGD8YPxg/GD8YPxg/GD8YPxg/GD8YPxg/GD8YPxg/GD/Gb/wYv/Fj/MaP8Rs/xm/8GL/xY/zGj/EbP8Zv/Bi/8WP8xo/xGz/Gb/wYPxg/GD8YPxg/GD8YPxg/GD8YPxg/GD8YPxg/GD/Gb/wYv/Fj/MaP8Rs/xm/8GL/xY/zGjwCMH+M3fgRg/Bi/8SMA40cAxo8ABIBPIBHgJ9i1EQGUAxABIhAB9QBEgAhEgAhEgAhEgAhcHRGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAAiABGACEAEIAIQAYgARAD/isDFEQGUI3BtRADlCFyadASuTDoCFyYdgeuSjsBlyUbgoqQjcE2yEbgi6QhckGwELkcyBJciGYLLAAAAAAAAAAAAAAAAAAAAAHCHD9WHO6M0UEPqAAAAAElFTkSuQmCC';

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
const SUBTITLE_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_over_line'], bundleName: '', moduleName: '' };
const SUBTITLE_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_subtitle_text'], bundleName: '', moduleName: '' };
const PARAGRAPH_MARGIN_XS = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_paragraph_margin_xs'], bundleName: '', moduleName: '' };
const PARAGRAPH_MARGIN_M = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_paragraph_margin_m'], bundleName: '', moduleName: '' };
const BACKGROUND = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_background'], bundleName: '', moduleName: '' };
const BACK_ARROW = { id: -1, type: 20000, params: ['sys.media.mivo_ic_back'], bundleName: '', moduleName: '' };

export class ComposeTitleBar extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.item = undefined;
    this.title = '';
    this.subtitle = '';
    this.menuItems = [];
    this.__titleMaxWidth = new ObservedPropertySimplePU(0, this, 'titleMaxWidth');
    this.__backActive = new ObservedPropertySimplePU(false, this, 'backActive');
    this.setInitiallyProvidedValue(params);
    ComposeTitleBar.instanceCount++;
  }

  setInitiallyProvidedValue(params) {
    if (params.item !== undefined) {
      this.item = params.item;
    }
    if (params.title !== undefined) {
      this.title = params.title;
    }
    if (params.subtitle !== undefined) {
      this.subtitle = params.subtitle;
    }
    if (params.menuItems !== undefined) {
      this.menuItems = params.menuItems;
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

  onBack() {
    this.getUIContext().getRouter().back();
  }

  // The title's room: the bar less paddings, back arrow, portrait and menu.
  updateTitleMaxWidth(barWidth, menuWidth) {
    let width = Number(barWidth) - ComposeTitleBar.leftPadding - ComposeTitleBar.rightPadding - Number(menuWidth || 0);
    if (this.backActive) {
      width -= ImageMenuItem.imageHotZoneWidth;
    }
    if (this.item) {
      width -= ComposeTitleBar.portraitImageLeftPadding + ComposeTitleBar.portraitImageSize
        + ComposeTitleBar.portraitImageRightPadding;
    }
    this.titleMaxWidth = Number.isFinite(width) && width > 0 ? width : 0;
  }

  initialRender() {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Flex.create({ justifyContent: FlexAlign.SpaceBetween, alignItems: ItemAlign.Stretch });
      Flex.width('100%');
      Flex.height(ComposeTitleBar.totalHeight);
      Flex.backgroundColor(BACKGROUND);
      Flex.onAreaChange((oldArea, newArea) => this.updateTitleMaxWidth(newArea.width, 0));
    }, Flex);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.margin({ left: ComposeTitleBar.leftPadding });
      Row.padding({ left: DEFAULT_PADDING_START });
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (this.backActive) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Image.create(BACK_ARROW);
            Image.alt(PUBLIC_BACK);
            Image.width(ImageMenuItem.imageSize);
            Image.height(ImageMenuItem.imageSize);
            Image.fillColor(TITLEBAR_ICON);
            Image.onClick(() => this.onBack());
          }, Image);
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (this.item) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Image.create(this.item.value);
            Image.width(ComposeTitleBar.portraitImageSize);
            Image.height(ComposeTitleBar.portraitImageSize);
            Image.margin({ left: ComposeTitleBar.portraitImageLeftPadding, right: ComposeTitleBar.portraitImageRightPadding });
            Image.borderRadius(ComposeTitleBar.portraitImageSize / 2);
            Image.focusable(false);
          }, Image);
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.justifyContent(FlexAlign.Center);
      Column.alignItems(HorizontalAlign.Start);
      Column.constraintSize({ maxWidth: this.titleMaxWidth });
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(this.title);
      Text.fontWeight(FontWeight.Medium);
      Text.fontSize(TITLE_SIZE);
      Text.fontColor(TITLE_COLOR);
      Text.maxLines(this.subtitle ? 1 : 2);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
      Text.constraintSize({ maxWidth: this.titleMaxWidth });
    }, Text);
    Text.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (this.subtitle) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Text.create(this.subtitle);
            Text.fontSize(SUBTITLE_SIZE);
            Text.fontColor(SUBTITLE_COLOR);
            Text.margin({ top: PARAGRAPH_MARGIN_XS, bottom: PARAGRAPH_MARGIN_M });
            Text.maxLines(1);
            Text.textOverflow({ overflow: TextOverflow.Ellipsis });
            Text.constraintSize({ maxWidth: this.titleMaxWidth });
          }, Text);
          Text.pop();
        });
      }
    }, If);
    If.pop();
    Column.pop();
    Row.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.margin({ right: ComposeTitleBar.rightPadding });
      Row.padding({ right: DEFAULT_PADDING_END });
    }, Row);
    ViewPU.create(new CollapsibleMenuSection(this, { menuItems: this.menuItems, index: 1 + ComposeTitleBar.instanceCount }, undefined, -1));
    Row.pop();
    Flex.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
ComposeTitleBar.totalHeight = 56;
ComposeTitleBar.leftPadding = 12;
ComposeTitleBar.rightPadding = 12;
ComposeTitleBar.portraitImageSize = 40;
ComposeTitleBar.portraitImageLeftPadding = 4;
ComposeTitleBar.portraitImageRightPadding = 16;
ComposeTitleBar.instanceCount = 0;

class CollapsibleMenuSection extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.menuItems = [];
    this.index = 0;
    this.firstFocusableIndex = -1;
    this.__isPopupShown = new ObservedPropertySimplePU(false, this, 'isPopupShown');
    this.__isMoreIconOnFocus = new ObservedPropertySimplePU(false, this, 'isMoreIconOnFocus');
    this.__isMoreIconOnHover = new ObservedPropertySimplePU(false, this, 'isMoreIconOnHover');
    this.__isMoreIconOnClick = new ObservedPropertySimplePU(false, this, 'isMoreIconOnClick');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.menuItems !== undefined) {
      this.menuItems = params.menuItems;
    }
    if (params.index !== undefined) {
      this.index = params.index;
    }
    if (params.firstFocusableIndex !== undefined) {
      this.firstFocusableIndex = params.firstFocusableIndex;
    }
    if (params.isPopupShown !== undefined) {
      this.isPopupShown = params.isPopupShown;
    }
    if (params.isMoreIconOnFocus !== undefined) {
      this.isMoreIconOnFocus = params.isMoreIconOnFocus;
    }
    if (params.isMoreIconOnHover !== undefined) {
      this.isMoreIconOnHover = params.isMoreIconOnHover;
    }
    if (params.isMoreIconOnClick !== undefined) {
      this.isMoreIconOnClick = params.isMoreIconOnClick;
    }
  }

  updateStateVars(params) {

  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of ['isPopupShown', 'isMoreIconOnFocus', 'isMoreIconOnHover', 'isMoreIconOnClick']) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of ['isPopupShown', 'isMoreIconOnFocus', 'isMoreIconOnHover', 'isMoreIconOnClick']) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get isPopupShown() {
    return this.__isPopupShown.get();
  }

  set isPopupShown(newValue) {
    this.__isPopupShown.set(newValue);
  }

  get isMoreIconOnFocus() {
    return this.__isMoreIconOnFocus.get();
  }

  set isMoreIconOnFocus(newValue) {
    this.__isMoreIconOnFocus.set(newValue);
  }

  get isMoreIconOnHover() {
    return this.__isMoreIconOnHover.get();
  }

  set isMoreIconOnHover(newValue) {
    this.__isMoreIconOnHover.set(newValue);
  }

  get isMoreIconOnClick() {
    return this.__isMoreIconOnClick.get();
  }

  set isMoreIconOnClick(newValue) {
    this.__isMoreIconOnClick.set(newValue);
  }

  items() {
    return Array.isArray(this.menuItems) ? this.menuItems.filter((item) => item && typeof item === 'object') : [];
  }

  getMoreIconFgColor() {
    return this.isMoreIconOnClick ? TITLEBAR_ICON_PRESSED : TITLEBAR_ICON;
  }

  getMoreIconBgColor() {
    if (this.isMoreIconOnClick) {
      return CLICK_EFFECT;
    }
    return this.isMoreIconOnHover ? HOVER_COLOR : Color.Transparent;
  }

  aboutToAppear() {
    this.firstFocusableIndex = this.index * 1000 + this.items().findIndex((item) => item.isEnabled !== false);
  }

  // Up to maxCountOfVisibleItems icons in the bar; with more, the last
  // place is the "more" icon and the rest go into its popup.
  visibleItems() {
    const items = this.items();
    const max = CollapsibleMenuSection.maxCountOfVisibleItems;
    return items.length <= max ? items : items.slice(0, max - 1);
  }

  popupItems() {
    const items = this.items();
    const max = CollapsibleMenuSection.maxCountOfVisibleItems;
    return items.length <= max ? [] : items.slice(max - 1);
  }

  popupBuilder(parent = null) {
    const items = this.popupItems();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.width(ImageMenuItem.imageHotZoneWidth + CollapsibleMenuSection.focusPadding * CollapsibleMenuSection.marginsNum);
      Column.margin({ top: CollapsibleMenuSection.focusPadding, bottom: CollapsibleMenuSection.focusPadding });
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, items, (item, index) => {
        ViewPU.create(new ImageMenuItem(this, { item, index: this.index * 1000 + CollapsibleMenuSection.maxCountOfVisibleItems + index - 1 }, undefined, -1));
      });
    }, ForEach);
    ForEach.pop();
    Column.pop();
  }

  initialRender() {
    const visible = this.visibleItems();
    const more = this.popupItems().length > 0;
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.height('100%');
      Column.margin({ right: CollapsibleMenuSection.focusPadding });
      Column.justifyContent(FlexAlign.Center);
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, visible, (item, index) => {
        ViewPU.create(new ImageMenuItem(this, { item, index: this.index * 1000 + index }, undefined, -1));
      });
    }, ForEach);
    ForEach.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (more) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Row.create();
            Row.width(ImageMenuItem.imageHotZoneWidth);
            Row.height(ImageMenuItem.imageHotZoneWidth);
            Row.borderRadius(ImageMenuItem.buttonBorderRadius);
            Row.justifyContent(FlexAlign.Center);
            Row.border(this.isMoreIconOnFocus
              ? { width: ImageMenuItem.focusBorderWidth, color: FOCUSED_OUTLINE, style: 'solid' } : { width: 0 });
            Row.backgroundColor(this.getMoreIconBgColor());
            Row.onFocus(() => {
              this.isMoreIconOnFocus = true;
            });
            Row.onBlur(() => {
              this.isMoreIconOnFocus = false;
            });
            Row.onHover((isOn) => {
              this.isMoreIconOnHover = isOn;
            });
            Row.onKeyEvent((event) => {
              if (event && (event.keyCode === KeyCode.KEYCODE_ENTER || event.keyCode === KeyCode.KEYCODE_SPACE)) {
                this.isMoreIconOnClick = event.type === KeyType.Down;
                if (event.type === KeyType.Up) {
                  this.isPopupShown = true;
                }
              }
            });
            Row.onTouch((event) => {
              if (event && event.type === TouchType.Down) {
                this.isMoreIconOnClick = true;
              } else if (event && (event.type === TouchType.Up || event.type === TouchType.Cancel)) {
                this.isMoreIconOnClick = false;
              }
            });
            Row.onClick(() => {
              this.isPopupShown = true;
            });
            Row.bindPopup(this.isPopupShown, {
              builder: { builder: () => this.popupBuilder() },
              placement: Placement.Bottom,
              popupColor: Color.White,
              enableArrow: false,
              onStateChange: (event) => {
                this.isPopupShown = Boolean(event && event.isVisible);
              },
            });
          }, Row);
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Image.create(PUBLIC_MORE);
            Image.width(ImageMenuItem.imageSize);
            Image.height(ImageMenuItem.imageSize);
            Image.fillColor(this.getMoreIconFgColor());
            Image.focusable(true);
          }, Image);
          Row.pop();
        });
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
CollapsibleMenuSection.maxCountOfVisibleItems = 3;
CollapsibleMenuSection.focusPadding = 4;
CollapsibleMenuSection.marginsNum = 2;

class ImageMenuItem extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.item = undefined;
    this.index = undefined;
    this.__isOnFocus = new ObservedPropertySimplePU(false, this, 'isOnFocus');
    this.__isOnHover = new ObservedPropertySimplePU(false, this, 'isOnHover');
    this.__isOnClick = new ObservedPropertySimplePU(false, this, 'isOnClick');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.item !== undefined) {
      this.item = params.item;
    }
    if (params.index !== undefined) {
      this.index = params.index;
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
      Row.key(ImageMenuItem.focusablePrefix + this.index);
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
ImageMenuItem.focusablePrefix = 'Id-ComposeTitleBar-ImageMenuItem-';

export default { ComposeTitleBar };
