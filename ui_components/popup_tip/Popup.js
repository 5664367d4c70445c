/*
 * Mivo UI component module "lumoui.advanced.Popup": a popup card with an
 * icon, a title, a message, a close button and up to two buttons, themed
 * by `defaultTheme`, whose message area fits the screen's orientation.
 */
const mediaquery = globalThis.requireNapi('mediaquery');

const LANDSCAPE = '(orientation: landscape)';
const CANCEL_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_cancel'], bundleName: '', moduleName: '' };
const TITLE_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_sub_title2'], bundleName: '', moduleName: '' };
const MESSAGE_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body2'], bundleName: '', moduleName: '' };
const BUTTON_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_button2'], bundleName: '', moduleName: '' };
const CORNER_RADIUS = { id: -1, type: 10002, params: ['sys.float.mivo_id_corner_radius_default_s'], bundleName: '', moduleName: '' };
const TEXT_PRIMARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };
const TEXT_SECONDARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_secondary'], bundleName: '', moduleName: '' };
const TEXT_ACTIVATED = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary_activated'], bundleName: '', moduleName: '' };
const ICON_SECONDARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_secondary'], bundleName: '', moduleName: '' };
const HOVER_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_hover'], bundleName: '', moduleName: '' };
const TRANSPARENT = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_background_transparent'], bundleName: '', moduleName: '' };

export const defaultTheme = {
  icon: { size: { width: 32, height: 32 }, margin: { top: 12, bottom: 12, left: 12, right: 12 }, fillColor: '',
    borderRadius: CORNER_RADIUS },
  title: { margin: { bottom: 2 }, minFontSize: 12, fontWeight: FontWeight.Medium, fontSize: TITLE_SIZE, fontColor: TEXT_PRIMARY },
  button: { margin: { top: 16, bottom: 16, left: 16, right: 16 }, padding: { top: 4, bottom: 4, left: 4, right: 4 },
    fontSize: BUTTON_SIZE, fontColor: TEXT_ACTIVATED, textMargin: { top: 8, bottom: 8, left: 8, right: 8 }, minFontSize: 9,
    fontWeight: FontWeight.Medium, hoverColor: HOVER_COLOR, backgroundColor: TRANSPARENT },
  message: { fontSize: MESSAGE_SIZE, fontColor: TEXT_SECONDARY, fontWeight: FontWeight.Regular, plainFontColor: TEXT_PRIMARY },
  windows: { padding: { top: 12, bottom: 12, left: 12, right: 12 } },
  closeButton: { size: { width: 22, height: 22 }, imageSize: { width: 18, height: 18 },
    padding: { top: 2, bottom: 2, left: 2, right: 2 }, margin: { top: 12, bottom: 12, left: 12, right: 12 }, image: CANCEL_ICON,
    fillColor: ICON_SECONDARY, hoverColor: HOVER_COLOR, backgroundColor: TRANSPARENT },
};

const SCROLL_MAX_HEIGHT_PORTRAIT = 480;
const SCROLL_MAX_HEIGHT_LANDSCAPE = 320;
const MESSAGE_MAX_WEIGHT_RATIO = 0.7;

const LOCAL = ['titleHeight', 'applyHeight', 'buttonHeight', 'messageMaxWeight', 'beforeScreenStatus', 'currentScreenStatus'];
const LOCAL_OBJECTS = ['applySizeOptions', 'closeButtonBackgroundColor', 'firstButtonBackgroundColor',
  'secondButtonBackgroundColor'];
const FROM_PARENT = ['icon', 'title', 'message', 'showClose', 'buttons'];

export class PopupComponent extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.onClose = () => {};
    this.theme = defaultTheme;
    for (const name of FROM_PARENT) {
      this['__' + name] = new SynchedPropertyObjectOneWayPU(params[name], this, name);
    }
    this.__titleHeight = new ObservedPropertySimplePU(0, this, 'titleHeight');
    this.__applyHeight = new ObservedPropertySimplePU(0, this, 'applyHeight');
    this.__buttonHeight = new ObservedPropertySimplePU(0, this, 'buttonHeight');
    this.__messageMaxWeight = new ObservedPropertySimplePU(0, this, 'messageMaxWeight');
    this.__beforeScreenStatus = new ObservedPropertySimplePU(undefined, this, 'beforeScreenStatus');
    this.__currentScreenStatus = new ObservedPropertySimplePU(false, this, 'currentScreenStatus');
    this.__applySizeOptions = new ObservedPropertyObjectPU(undefined, this, 'applySizeOptions');
    this.__closeButtonBackgroundColor = new ObservedPropertyObjectPU(TRANSPARENT, this, 'closeButtonBackgroundColor');
    this.__firstButtonBackgroundColor = new ObservedPropertyObjectPU(TRANSPARENT, this, 'firstButtonBackgroundColor');
    this.__secondButtonBackgroundColor = new ObservedPropertyObjectPU(TRANSPARENT, this, 'secondButtonBackgroundColor');
    this.listener = undefined;
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.onClose !== undefined) {
      this.onClose = params.onClose;
    }
    if (params.theme !== undefined) {
      this.theme = params.theme;
    }
    const defaults = { icon: { image: '' }, title: { text: '' }, message: { text: '' }, showClose: true, buttons: [] };
    for (const name of FROM_PARENT) {
      if (params[name] === undefined) {
        this['__' + name].set(defaults[name]);
      }
    }
    for (const name of [...LOCAL, ...LOCAL_OBJECTS]) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
  }

  updateStateVars(params) {
    for (const name of FROM_PARENT) {
      this['__' + name].reset(params[name]);
    }
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of [...FROM_PARENT, ...LOCAL, ...LOCAL_OBJECTS]) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    this.aboutToDisappear();
    for (const name of [...FROM_PARENT, ...LOCAL, ...LOCAL_OBJECTS]) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  aboutToAppear() {
    this.listener = mediaquery.matchMediaSync(LANDSCAPE);
    this.currentScreenStatus = Boolean(this.listener.matches);
    this.onScreenChange = (result) => {
      this.beforeScreenStatus = this.currentScreenStatus;
      this.currentScreenStatus = Boolean(result?.matches);
    };
    this.listener.on('change', this.onScreenChange);
  }

  aboutToDisappear() {
    if (this.listener) {
      this.listener.off('change', this.onScreenChange);
      this.listener = undefined;
    }
  }

  themeGroup(name) {
    return this.theme?.[name] ?? defaultTheme[name];
  }

  button(index) {
    return Array.isArray(this.buttons) ? this.buttons[index] : undefined;
  }

  getIconWidth() {
    return this.icon?.width ?? this.themeGroup('icon').size.width;
  }

  getIconHeight() {
    return this.icon?.height ?? this.themeGroup('icon').size.height;
  }

  getIconFillColor() {
    return this.icon?.fillColor ?? this.themeGroup('icon').fillColor;
  }

  getIconBorderRadius() {
    return this.icon?.borderRadius ?? this.themeGroup('icon').borderRadius;
  }

  getIconMargin() {
    return { left: this.themeGroup('button').margin.left / 2, right: this.themeGroup('icon').margin.right };
  }

  getIconImage() {
    return this.icon?.image;
  }

  getTitleText() {
    return this.title?.text;
  }

  getTitlePadding() {
    return { left: this.themeGroup('button').margin.left / 2, right: this.themeGroup('closeButton').margin.right };
  }

  getTitleMargin() {
    return this.themeGroup('title').margin;
  }

  getTitleMinFontSize() {
    return this.themeGroup('title').minFontSize;
  }

  getTitleFontWeight() {
    return this.title?.fontWeight ?? this.themeGroup('title').fontWeight;
  }

  getTitleFontSize() {
    return this.title?.fontSize ?? this.themeGroup('title').fontSize;
  }

  getTitleFontColor() {
    return this.title?.fontColor ?? this.themeGroup('title').fontColor;
  }

  getCloseButtonWidth() {
    return this.themeGroup('closeButton').size.width;
  }

  getCloseButtonHeight() {
    return this.themeGroup('closeButton').size.height;
  }

  getCloseButtonImage() {
    return this.themeGroup('closeButton').image;
  }

  getCloseButtonFillColor() {
    return this.themeGroup('closeButton').fillColor;
  }

  getCloseButtonHoverColor() {
    return this.themeGroup('closeButton').hoverColor;
  }

  getCloseButtonBackgroundColor() {
    return this.themeGroup('closeButton').backgroundColor;
  }

  getCloseButtonPadding() {
    return this.themeGroup('closeButton').padding;
  }

  getCloseButtonImageWidth() {
    return this.themeGroup('closeButton').imageSize.width;
  }

  getCloseButtonImageHeight() {
    return this.themeGroup('closeButton').imageSize.height;
  }

  getMessageText() {
    return this.message?.text;
  }

  getMessageFontSize() {
    return this.message?.fontSize ?? this.themeGroup('message').fontSize;
  }

  // Without a title the message is the card's main text.
  getMessageFontColor() {
    if (this.message?.fontColor) {
      return this.message.fontColor;
    }
    return this.getTitleText() ? this.themeGroup('message').fontColor : this.themeGroup('message').plainFontColor;
  }

  getMessagePadding() {
    return this.getTitleText() ? { left: this.themeGroup('button').margin.left / 2 }
      : { left: this.themeGroup('button').margin.left / 2, right: this.themeGroup('closeButton').margin.right };
  }

  getMessageMaxWeight() {
    return this.messageMaxWeight > 0 ? this.messageMaxWeight : undefined;
  }

  getMessageFontWeight() {
    return this.themeGroup('message').fontWeight;
  }

  getButtonMargin() {
    return { top: this.themeGroup('button').textMargin.top / 2 - 4, bottom: this.themeGroup('button').textMargin.bottom / 2 - 4,
      left: this.themeGroup('button').margin.left / 2 - 4, right: this.themeGroup('button').margin.right / 2 - 4 };
  }

  getButtonTextMargin() {
    return { top: this.themeGroup('button').textMargin.bottom / 2 };
  }

  getButtonTextPadding() {
    return this.themeGroup('button').padding;
  }

  getButtonHoverColor() {
    return this.themeGroup('button').hoverColor;
  }

  getButtonBackgroundColor() {
    return this.themeGroup('button').backgroundColor;
  }

  getFirstButtonText() {
    return this.button(0)?.text;
  }

  getSecondButtonText() {
    return this.button(1)?.text;
  }

  getFirstButtonFontSize() {
    return this.button(0)?.fontSize ?? this.themeGroup('button').fontSize;
  }

  getSecondButtonFontSize() {
    return this.button(1)?.fontSize ?? this.themeGroup('button').fontSize;
  }

  getFirstButtonFontColor() {
    return this.button(0)?.fontColor ?? this.themeGroup('button').fontColor;
  }

  getSecondButtonFontColor() {
    return this.button(1)?.fontColor ?? this.themeGroup('button').fontColor;
  }

  getButtonMinFontSize() {
    return this.themeGroup('button').minFontSize;
  }

  getButtonFontWeight() {
    return this.themeGroup('button').fontWeight;
  }

  getWindowsPadding() {
    return this.themeGroup('windows').padding;
  }

  getScrollMaxHeight() {
    return this.currentScreenStatus ? SCROLL_MAX_HEIGHT_LANDSCAPE : SCROLL_MAX_HEIGHT_PORTRAIT;
  }

  getLayoutWeight() {
    return this.getIconImage() ? 1 : 0;
  }

  get icon() { return this.__icon.get(); }
  set icon(value) { this.__icon.set(value); }
  get title() { return this.__title.get(); }
  set title(value) { this.__title.set(value); }
  get message() { return this.__message.get(); }
  set message(value) { this.__message.set(value); }
  get showClose() { return this.__showClose.get(); }
  set showClose(value) { this.__showClose.set(value); }
  get buttons() { return this.__buttons.get(); }
  set buttons(value) { this.__buttons.set(value); }
  get titleHeight() { return this.__titleHeight.get(); }
  set titleHeight(value) { this.__titleHeight.set(value); }
  get applyHeight() { return this.__applyHeight.get(); }
  set applyHeight(value) { this.__applyHeight.set(value); }
  get buttonHeight() { return this.__buttonHeight.get(); }
  set buttonHeight(value) { this.__buttonHeight.set(value); }
  get messageMaxWeight() { return this.__messageMaxWeight.get(); }
  set messageMaxWeight(value) { this.__messageMaxWeight.set(value); }
  get beforeScreenStatus() { return this.__beforeScreenStatus.get(); }
  set beforeScreenStatus(value) { this.__beforeScreenStatus.set(value); }
  get currentScreenStatus() { return this.__currentScreenStatus.get(); }
  set currentScreenStatus(value) { this.__currentScreenStatus.set(value); }
  get applySizeOptions() { return this.__applySizeOptions.get(); }
  set applySizeOptions(value) { this.__applySizeOptions.set(value); }
  get closeButtonBackgroundColor() { return this.__closeButtonBackgroundColor.get(); }
  set closeButtonBackgroundColor(value) { this.__closeButtonBackgroundColor.set(value); }
  get firstButtonBackgroundColor() { return this.__firstButtonBackgroundColor.get(); }
  set firstButtonBackgroundColor(value) { this.__firstButtonBackgroundColor.set(value); }
  get secondButtonBackgroundColor() { return this.__secondButtonBackgroundColor.get(); }
  set secondButtonBackgroundColor(value) { this.__secondButtonBackgroundColor.set(value); }

  // One of the two buttons: `index` 0 or 1.
  buttonItem(index) {
    const item = this.button(index);
    const backgroundName = index === 0 ? 'firstButtonBackgroundColor' : 'secondButtonBackgroundColor';
    this.observeComponentCreation2(() => {
      Button.create();
      Button.type(ButtonType.Capsule);
      Button.backgroundColor(this[backgroundName]);
      Button.margin(this.getButtonMargin());
      Button.padding(this.getButtonTextPadding());
      Button.onHover((isHover) => {
        this[backgroundName] = isHover ? this.getButtonHoverColor() : this.getButtonBackgroundColor();
      });
      Button.onClick(() => item?.action?.());
    }, Button);
    this.observeComponentCreation2(() => {
      Text.create(index === 0 ? this.getFirstButtonText() : this.getSecondButtonText());
      Text.fontSize(index === 0 ? this.getFirstButtonFontSize() : this.getSecondButtonFontSize());
      Text.fontColor(index === 0 ? this.getFirstButtonFontColor() : this.getSecondButtonFontColor());
      Text.fontWeight(this.getButtonFontWeight());
      Text.minFontSize(this.getButtonMinFontSize());
      Text.maxLines(2);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
    }, Text);
    Text.pop();
    Button.pop();
  }

  initialRender() {
    this.observeComponentCreation2(() => {
      Row.create();
      Row.alignItems(VerticalAlign.Top);
      Row.padding(this.getWindowsPadding());
      Row.constraintSize({ maxHeight: this.getScrollMaxHeight() });
      Row.onAreaChange((oldValue, newValue) => {
        this.applyHeight = Number(newValue?.height) || 0;
        this.messageMaxWeight = this.applyHeight * MESSAGE_MAX_WEIGHT_RATIO;
      });
    }, Row);
    this.observeComponentCreation2(() => {
      If.create();
      if (this.getIconImage()) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            Image.create(this.getIconImage());
            Image.width(this.getIconWidth());
            Image.height(this.getIconHeight());
            Image.margin(this.getIconMargin());
            Image.fillColor(this.getIconFillColor());
            Image.borderRadius(this.getIconBorderRadius());
          }, Image);
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2(() => {
      Column.create();
      Column.layoutWeight(this.getLayoutWeight());
    }, Column);
    this.observeComponentCreation2(() => {
      Row.create();
      Row.width('100%');
    }, Row);
    this.observeComponentCreation2(() => {
      If.create();
      if (this.getTitleText()) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            Text.create(this.getTitleText());
            Text.fontSize(this.getTitleFontSize());
            Text.fontColor(this.getTitleFontColor());
            Text.fontWeight(this.getTitleFontWeight());
            Text.minFontSize(this.getTitleMinFontSize());
            Text.margin(this.getTitleMargin());
            Text.padding(this.getTitlePadding());
            Text.layoutWeight(1);
            Text.maxLines(2);
          }, Text);
          Text.pop();
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2(() => {
      If.create();
      if (this.showClose !== false) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            Button.create();
            Button.width(this.getCloseButtonWidth());
            Button.height(this.getCloseButtonHeight());
            Button.padding(this.getCloseButtonPadding());
            Button.backgroundColor(this.closeButtonBackgroundColor);
            Button.onHover((isHover) => {
              this.closeButtonBackgroundColor = isHover ? this.getCloseButtonHoverColor()
                : this.getCloseButtonBackgroundColor();
            });
            Button.onClick(() => this.onClose?.());
          }, Button);
          this.observeComponentCreation2(() => {
            Image.create(this.getCloseButtonImage());
            Image.width(this.getCloseButtonImageWidth());
            Image.height(this.getCloseButtonImageHeight());
            Image.fillColor(this.getCloseButtonFillColor());
          }, Image);
          Button.pop();
        });
      }
    }, If);
    If.pop();
    Row.pop();
    this.observeComponentCreation2(() => {
      Scroll.create();
      Scroll.constraintSize({ maxHeight: this.getMessageMaxWeight() });
    }, Scroll);
    this.observeComponentCreation2(() => {
      Text.create(this.getMessageText());
      Text.fontSize(this.getMessageFontSize());
      Text.fontColor(this.getMessageFontColor());
      Text.fontWeight(this.getMessageFontWeight());
      Text.padding(this.getMessagePadding());
    }, Text);
    Text.pop();
    Scroll.pop();
    this.observeComponentCreation2(() => {
      Flex.create({ direction: FlexDirection.Row, justifyContent: FlexAlign.End });
      Flex.margin(this.getButtonTextMargin());
    }, Flex);
    // At most a first and a second button.
    for (const index of [0, 1]) {
      this.observeComponentCreation2(() => {
        If.create();
        if (this.button(index)?.text) {
          this.ifElseBranchUpdateFunction(0, () => this.buttonItem(index));
        }
      }, If);
      If.pop();
    }
    Flex.pop();
    Column.pop();
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

// The builder a page calls with its popup's options.
export function Popup(given = {}, parent = null) {
  const owner = parent ?? this;
  const options = given !== null && typeof given === 'object' ? given : {};
  const params = {
    icon: options.icon, title: options.title, message: options.message, showClose: options.showClose,
    onClose: options.onClose, buttons: Array.isArray(options.buttons) ? options.buttons.slice(0, 2) : undefined,
  };
  ViewPU.create(new PopupComponent(owner, params, undefined, -1));
}

export default { Popup, PopupComponent, defaultTheme };
