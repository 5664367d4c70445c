/*
 * Mivo UI component module "lumoui.advanced.TabTitleBar": a title bar of
 * tabs that swipe together with their pages, with fading edges and a menu.
 */
const KeyCode = globalThis.requireNapi('multimodalInput.keyCode').KeyCode;

const PUBLIC_MORE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMAAAADACAYAAABS3GwHAAABWElEQVR42u3cyQ2EQAwEQIdBACRA/sFBBmge4ENTJW0Abblf7DgCAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACI47zut5988m239NOHKZ8yfDq4KYOUTxF+H17XIcqnBGnD6zZE+ZQgfXhdhiifEpQNr3qI8ilB+fCqhiifElgQ+RSgw/CyhyifElgQ+RTAgsinAE2GlzVE+ZTAgsinABZEPgWwIPIpgAWRTwEsiHwKYEHkUwALIp9vAT4UyedLsAWRTwEsiHz+EervwvJ5D2BB5PMqzJNB+bwL9mhcPpchnA2RbycOR8nnOpzTgfK5Eep4rHwsD1M++QAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAYLoHrkqIdEZ+qt0AAAAASUVORK5CYII=';

const CLICK_EFFECT = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_click_effect'], bundleName: '', moduleName: '' };
const HOVER_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_hover'], bundleName: '', moduleName: '' };
const TITLEBAR_ICON_PRESSED = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_icon_pressed'], bundleName: '', moduleName: '' };
const FOCUSED_OUTLINE = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_focused_outline'], bundleName: '', moduleName: '' };
const CORNER_RADIUS_CLICKED = { id: -1, type: 10002, params: ['sys.float.mivo_id_corner_radius_clicked'], bundleName: '', moduleName: '' };
const TITLEBAR_ICON = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_icon'], bundleName: '', moduleName: '' };
const TAB_SELECTED_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_headline7'], bundleName: '', moduleName: '' };
const TAB_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_headline9'], bundleName: '', moduleName: '' };
const TAB_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_text'], bundleName: '', moduleName: '' };
const TAB_OFF_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_titlebar_text_off'], bundleName: '', moduleName: '' };
const MAX_PADDING_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_max_padding_end'], bundleName: '', moduleName: '' };

export class TabTitleBar extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.tabItems = [];
    this.menuItems = [];
    this.swiperContent = undefined;
    this.__tabWidth = new ObservedPropertySimplePU(0, this, 'tabWidth');
    this.__currentIndex = new ObservedPropertySimplePU(0, this, 'currentIndex');
    this.menuSectionWidth = 0;
    this.tabOffsets = [];
    this.imageWidths = [];
    this.scroller = new Scroller();
    this.swiperController = new SwiperController();
    this.settings = new RenderingContextSettings(true);
    this.leftContext2D = new CanvasRenderingContext2D(this.settings);
    this.rightContext2D = new CanvasRenderingContext2D(this.settings);
    this.setInitiallyProvidedValue(params);
    TabTitleBar.instanceCount++;
  }

  setInitiallyProvidedValue(params) {
    if (params.tabItems !== undefined) {
      this.tabItems = params.tabItems;
    }
    if (params.menuItems !== undefined) {
      this.menuItems = params.menuItems;
    }
    if (params.swiperContent !== undefined) {
      this.swiperContent = params.swiperContent;
    }
    if (params.tabWidth !== undefined) {
      this.tabWidth = params.tabWidth;
    }
    if (params.currentIndex !== undefined) {
      this.currentIndex = params.currentIndex;
    }
    if (params.menuSectionWidth !== undefined) {
      this.menuSectionWidth = params.menuSectionWidth;
    }
    if (params.tabOffsets !== undefined) {
      this.tabOffsets = params.tabOffsets;
    }
    if (params.imageWidths !== undefined) {
      this.imageWidths = params.imageWidths;
    }
    if (params.scroller !== undefined) {
      this.scroller = params.scroller;
    }
    if (params.swiperController !== undefined) {
      this.swiperController = params.swiperController;
    }
    if (params.settings !== undefined) {
      this.settings = params.settings;
    }
    if (params.leftContext2D !== undefined) {
      this.leftContext2D = params.leftContext2D;
    }
    if (params.rightContext2D !== undefined) {
      this.rightContext2D = params.rightContext2D;
    }
  }

  updateStateVars(params) {

  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of ['tabWidth', 'currentIndex']) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of ['tabWidth', 'currentIndex']) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get tabWidth() {
    return this.__tabWidth.get();
  }

  set tabWidth(newValue) {
    this.__tabWidth.set(newValue);
  }

  get currentIndex() {
    return this.__currentIndex.get();
  }

  set currentIndex(newValue) {
    this.__currentIndex.set(newValue);
  }

  items() {
    return Array.isArray(this.tabItems) ? this.tabItems.filter((item) => item && typeof item === 'object') : [];
  }

  aboutToAppear() {
    const count = this.items().length;
    this.tabOffsets = new Array(count).fill(0);
    this.imageWidths = new Array(count).fill(0);
    if (this.currentIndex >= count) {
      this.currentIndex = 0;
    }
  }

  // Offsets of the tabs from the widths measured so far.
  loadOffsets() {
    const items = this.items();
    const offsets = [];
    let offset = 0;
    items.forEach((item, index) => {
      offsets.push(offset);
      const width = Number(this.imageWidths[index]) || 0;
      offset += width + TabContentItem.paddingLeft + TabContentItem.paddingRight + (index === 0 ? TabContentItem.marginFirst : 0);
    });
    this.tabOffsets = offsets;
  }

  selectTab(index) {
    const count = this.items().length;
    if (!Number.isInteger(index) || index < 0 || index >= count) {
      return;
    }
    this.currentIndex = index;
    this.swiperController.changeIndex(index);
    this.scroller.scrollTo({ xOffset: Math.max(0, (this.tabOffsets[index] ?? 0) - TabTitleBar.correctionOffset), yOffset: 0 });
  }

  // A fade over one end of the tab strip, drawn on a canvas.
  GradientMask(context2D, x0, y0, x1, y1, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.width(TabTitleBar.gradientMaskWidth);
      Column.height(TabTitleBar.totalHeight);
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Canvas.create(context2D);
      Canvas.width(TabTitleBar.gradientMaskWidth);
      Canvas.height(TabTitleBar.totalHeight);
      Canvas.onReady(() => {
        const gradient = context2D.createLinearGradient(x0, y0, x1, y1);
        gradient.addColorStop(0.0, '#ffffffff');
        gradient.addColorStop(1, '#00ffffff');
        context2D.fillStyle = gradient;
        context2D.fillRect(0, 0, TabTitleBar.gradientMaskWidth, TabTitleBar.totalHeight);
      });
    }, Canvas);
    Column.pop();
  }

  initialRender() {
    const items = this.items();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Flex.create({ justifyContent: FlexAlign.SpaceBetween, alignItems: ItemAlign.Stretch });
      Flex.width('100%');
      Flex.height(TabTitleBar.totalHeight);
      Flex.padding({ right: MAX_PADDING_END });
      Flex.onAreaChange((oldArea, newArea) => {
        this.tabWidth = Math.max(0, Number(newArea.width) - this.menuSectionWidth);
      });
    }, Flex);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Stack.create({ alignContent: Alignment.End });
    }, Stack);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Stack.create({ alignContent: Alignment.Start });
    }, Stack);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      List.create({ initialIndex: 0, scroller: this.scroller, space: 0 });
      List.width('100%');
      List.height(TabTitleBar.totalHeight);
      List.constraintSize({ maxWidth: this.tabWidth });
      List.edgeEffect(EdgeEffect.Spring);
      List.listDirection(Axis.Horizontal);
      List.scrollBar(BarState.Off);
    }, List);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, items, (item, index) => {
        this.observeComponentCreation2((elmtId, isInitialRender) => {
          ListItem.create();
        }, ListItem);
        ViewPU.create(new TabContentItem(this, {
          item, index, maxIndex: items.length - 1, currentIndex: this.currentIndex,
          onCustomClick: (clicked) => this.selectTab(clicked),
          onImageComplete: (width) => {
            this.imageWidths[index] = width;
            this.loadOffsets();
          },
        }, undefined, -1));
        ListItem.pop();
      });
    }, ForEach);
    ForEach.pop();
    List.pop();
    this.GradientMask(this.leftContext2D, 0, TabTitleBar.totalHeight / 2, TabTitleBar.gradientMaskWidth, TabTitleBar.totalHeight / 2);
    Stack.pop();
    this.GradientMask(this.rightContext2D, TabTitleBar.gradientMaskWidth, TabTitleBar.totalHeight / 2, 0, TabTitleBar.totalHeight / 2);
    Stack.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.onAreaChange((oldArea, newArea) => {
        this.menuSectionWidth = Number(newArea.width) || 0;
      });
    }, Row);
    ViewPU.create(new CollapsibleMenuSection(this, { menuItems: this.menuItems, index: 1 + TabTitleBar.instanceCount }, undefined, -1));
    Row.pop();
    Flex.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Swiper.create(this.swiperController);
      Swiper.index(this.currentIndex);
      Swiper.indicator(false);
      Swiper.onChange((index) => {
        const offset = (this.tabOffsets[index] ?? 0) - TabTitleBar.correctionOffset;
        this.currentIndex = index;
        this.scroller.scrollTo({ xOffset: offset > 0 ? offset : 0, yOffset: 0 });
      });
    }, Swiper);
    if (typeof this.swiperContent === 'function') {
      this.swiperContent.call(this);
    }
    Swiper.pop();
    Column.pop();
    Column.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
TabTitleBar.totalHeight = 56;
TabTitleBar.correctionOffset = 40;
TabTitleBar.gradientMaskWidth = 24;
TabTitleBar.instanceCount = 0;

class TabContentItem extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.item = undefined;
    this.index = 0;
    this.maxIndex = 0;
    this.onCustomClick = undefined;
    this.onImageComplete = undefined;
    this.__currentIndex = new SynchedPropertySimpleOneWayPU(params.currentIndex, this, 'currentIndex');
    this.__isOnFocus = new ObservedPropertySimplePU(false, this, 'isOnFocus');
    this.__isOnHover = new ObservedPropertySimplePU(false, this, 'isOnHover');
    this.__isOnClick = new ObservedPropertySimplePU(false, this, 'isOnClick');
    this.__tabWidth = new ObservedPropertySimplePU(0, this, 'tabWidth');
    this.__imageWidth = new ObservedPropertySimplePU(24, this, 'imageWidth');
    this.__imageHeight = new ObservedPropertySimplePU(24, this, 'imageHeight');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.item !== undefined) {
      this.item = params.item;
    }
    if (params.index !== undefined) {
      this.index = params.index;
    }
    if (params.maxIndex !== undefined) {
      this.maxIndex = params.maxIndex;
    }
    if (params.onCustomClick !== undefined) {
      this.onCustomClick = params.onCustomClick;
    }
    if (params.onImageComplete !== undefined) {
      this.onImageComplete = params.onImageComplete;
    }
    if (params.currentIndex === undefined) {
      this.__currentIndex.set(0);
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
    if (params.tabWidth !== undefined) {
      this.tabWidth = params.tabWidth;
    }
    if (params.imageWidth !== undefined) {
      this.imageWidth = params.imageWidth;
    }
    if (params.imageHeight !== undefined) {
      this.imageHeight = params.imageHeight;
    }
  }

  updateStateVars(params) {
    this.__currentIndex.reset(params.currentIndex);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of [
      'currentIndex', 'isOnFocus', 'isOnHover', 'isOnClick', 'tabWidth', 'imageWidth', 'imageHeight'
    ]) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of [
      'currentIndex', 'isOnFocus', 'isOnHover', 'isOnClick', 'tabWidth', 'imageWidth', 'imageHeight'
    ]) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get currentIndex() {
    return this.__currentIndex.get();
  }

  set currentIndex(newValue) {
    this.__currentIndex.set(newValue);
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

  get tabWidth() {
    return this.__tabWidth.get();
  }

  set tabWidth(newValue) {
    this.__tabWidth.set(newValue);
  }

  get imageWidth() {
    return this.__imageWidth.get();
  }

  set imageWidth(newValue) {
    this.__imageWidth.set(newValue);
  }

  get imageHeight() {
    return this.__imageHeight.get();
  }

  set imageHeight(newValue) {
    this.__imageHeight.set(newValue);
  }

  getBgColor() {
    if (this.isOnClick) {
      return CLICK_EFFECT;
    }
    return this.isOnHover ? HOVER_COLOR : Color.Transparent;
  }

  getBorderAttr() {
    return this.isOnFocus ? { radius: TabContentItem.buttonBorderRadius, width: TabContentItem.focusBorderWidth,
      color: FOCUSED_OUTLINE, style: 'solid' } : { radius: TabContentItem.buttonBorderRadius, width: 0 };
  }

  // The selected tab's icon is shown larger.
  getImageScaleFactor() {
    return this.index === this.currentIndex ? TabContentItem.imageMagnificationFactor : 1;
  }

  getImageLayoutWidth() {
    const width = Number(this.imageWidth) || 0;
    const height = Number(this.imageHeight) || 0;
    return height > 0 ? (TabContentItem.imageSize / height) * width : TabContentItem.imageSize;
  }

  select() {
    if (typeof this.onCustomClick === 'function') {
      this.onCustomClick(this.index);
    }
  }

  initialRender() {
    const selected = this.index === this.currentIndex;
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Stack.create();
      Stack.margin({ left: this.index === 0 ? TabContentItem.marginFirst : 0 });
    }, Stack);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.height(TabTitleBar.totalHeight);
      Row.alignItems(VerticalAlign.Center);
      Row.justifyContent(FlexAlign.Center);
      Row.padding({ left: TabContentItem.paddingLeft, right: TabContentItem.paddingRight });
      Row.borderRadius(TabContentItem.buttonBorderRadius);
      Row.backgroundColor(this.getBgColor());
      Row.border(this.getBorderAttr());
      Row.focusable(true);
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
            this.select();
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
      Row.onClick(() => this.select());
      Row.onAreaChange((oldArea, newArea) => {
        this.tabWidth = Number(newArea.width) || 0;
      });
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (this.item && this.item.icon) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Image.create(this.item.icon);
            Image.height(TabContentItem.imageSize);
            Image.width(this.getImageLayoutWidth());
            Image.scale({ x: this.getImageScaleFactor(), y: this.getImageScaleFactor() });
            Image.hitTestBehavior('none');
            Image.onComplete((event) => {
              this.imageWidth = event ? Number(event.width) || 0 : 0;
              this.imageHeight = event ? Number(event.height) || 0 : 0;
              if (typeof this.onImageComplete === 'function') {
                this.onImageComplete(this.getImageLayoutWidth() * this.getImageScaleFactor());
              }
            });
          }, Image);
        });
      } else {
        this.ifElseBranchUpdateFunction(1, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Text.create(this.item ? this.item.title : '');
            Text.fontSize(selected ? TAB_SELECTED_SIZE : TAB_SIZE);
            Text.fontColor(selected ? TAB_COLOR : TAB_OFF_COLOR);
            Text.fontWeight(FontWeight.Medium);
            Text.maxLines(1);
          }, Text);
          Text.pop();
        });
      }
    }, If);
    If.pop();
    Row.pop();
    Stack.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
TabContentItem.imageSize = 24;
TabContentItem.imageHotZoneWidth = 48;
TabContentItem.imageMagnificationFactor = 1.4;
TabContentItem.buttonBorderRadius = 8;
TabContentItem.focusBorderWidth = 2;
TabContentItem.paddingLeft = 8;
TabContentItem.paddingRight = 8;
TabContentItem.marginFirst = 16;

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
CollapsibleMenuSection.maxCountOfVisibleItems = 1;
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
ImageMenuItem.focusablePrefix = 'Id-TabTitleBar-ImageMenuItem-';

export default { TabTitleBar };
