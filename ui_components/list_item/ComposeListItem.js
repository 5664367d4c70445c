/*
 * Mivo UI component module "lumoui.advanced.ComposeListItem": a list row of
 * two parts, the content on the left (an icon and up to three texts) and an
 * operation on the right (a button, a switch, a check box, a radio, icons,
 * an image, a text or an arrow). The row's height follows its content.
 */
export const IconType = Object.freeze({
  BADGE: 1, NORMAL_ICON: 2, SYSTEM_ICON: 3, HEAD_SCULPTURE: 4, APP_ICON: 5, PREVIEW: 6, LONGITUDINAL: 7, VERTICAL: 8,
});

const ICON_SIZE_MAP = new Map([
  [IconType.BADGE, 8], [IconType.NORMAL_ICON, 16], [IconType.SYSTEM_ICON, 24], [IconType.HEAD_SCULPTURE, 40],
  [IconType.APP_ICON, 64], [IconType.PREVIEW, 96], [IconType.LONGITUDINAL, 96], [IconType.VERTICAL, 96],
]);

const FIRST_HEIGHT = 48;
const SECOND_HEIGHT = 56;
const THIRD_HEIGHT = 64;
const FOURTH_HEIGHT = 72;
const FIFTH_HEIGHT = 96;
const HEIGHTS = [FIRST_HEIGHT, SECOND_HEIGHT, THIRD_HEIGHT, FOURTH_HEIGHT, FIFTH_HEIGHT];
// The room an icon needs above and below it.
const ICON_MARGIN = 8;
const SINGLE_LINE = 1;
const DISABLED_OPACITY = 0.4;

const PRIMARY_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body1'], bundleName: '', moduleName: '' };
const SECONDARY_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body2'], bundleName: '', moduleName: '' };
const TEXT_PRIMARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };
const TEXT_SECONDARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_secondary'], bundleName: '', moduleName: '' };
const HOVER_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_hover'], bundleName: '', moduleName: '' };
const CLICK_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_click_effect'], bundleName: '', moduleName: '' };
const FOCUS_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_focused_outline'], bundleName: '', moduleName: '' };
const ARROW_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_arrow_right'], bundleName: '', moduleName: '' };

function defineStates(Class, names) {
  Class.stateNames = names;
  for (const name of names) {
    Object.defineProperty(Class.prototype, name, {
      get() {
        return this['__' + name].get();
      },
      set(value) {
        this['__' + name].set(value);
      },
      configurable: true,
    });
  }
}

function copyParams(view, params, names) {
  for (const name of names) {
    if (params[name] !== undefined) {
      view[name] = params[name];
    }
  }
}

// The row height for the content: by its lines of text and its icon.
function rowHeight(contentItem) {
  if (!contentItem || typeof contentItem !== 'object') {
    return FIRST_HEIGHT;
  }
  const lines = [contentItem.primaryText, contentItem.secondaryText, contentItem.description].filter((text) => text).length;
  const textNeed = lines <= 1 ? FIRST_HEIGHT : lines === 2 ? THIRD_HEIGHT : FIFTH_HEIGHT;
  const iconNeed = contentItem.icon !== undefined ? (ICON_SIZE_MAP.get(contentItem.iconStyle) ?? 0) + ICON_MARGIN : 0;
  const need = Math.max(textNeed, iconNeed);
  return HEIGHTS.find((height) => height >= need) ?? FIFTH_HEIGHT;
}

class ContentItemStruct extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.iconStyle = null;
    this.icon = null;
    this.primaryText = null;
    this.secondaryText = null;
    this.description = null;
    this.itemRowSpace = 16;
    copyParams(this, params, ['iconStyle', 'icon', 'primaryText', 'secondaryText', 'description']);
  }

  setInitiallyProvidedValue(params) {
    copyParams(this, params, ['iconStyle', 'icon', 'primaryText', 'secondaryText', 'description', 'itemRowSpace']);
  }

  updateStateVars(params) {}

  purgeVariableDependenciesOnElmtId(rmElmtId) {}

  aboutToBeDeleted() {
    this.aboutToBeDeletedInternal();
  }

  createIcon() {
    this.observeComponentCreation2(() => {
      If.create();
      if (this.icon !== null && this.icon !== undefined && ICON_SIZE_MAP.has(this.iconStyle)) {
        this.ifElseBranchUpdateFunction(0, () => {
          const size = ICON_SIZE_MAP.get(this.iconStyle);
          this.observeComponentCreation2(() => {
            Image.create(this.icon);
            Image.width(size);
            Image.height(this.iconStyle === IconType.LONGITUDINAL ? size * 4 / 3 : size);
            Image.borderRadius(this.iconStyle === IconType.HEAD_SCULPTURE ? size / 2 : 0);
            Image.objectFit(ImageFit.Contain);
            Image.margin({ right: this.itemRowSpace });
          }, Image);
        });
      }
    }, If);
    If.pop();
  }

  createText() {
    this.observeComponentCreation2(() => {
      Column.create({ space: 2 });
      Column.alignItems(HorizontalAlign.Start);
      Column.width(this.icon ? 'calc(66% - 16vp)' : '100%');
    }, Column);
    for (const [text, fontSize, fontColor] of [[this.primaryText, PRIMARY_SIZE, TEXT_PRIMARY],
      [this.secondaryText, SECONDARY_SIZE, TEXT_SECONDARY], [this.description, SECONDARY_SIZE, TEXT_SECONDARY]]) {
      this.observeComponentCreation2(() => {
        If.create();
        if (text) {
          this.ifElseBranchUpdateFunction(0, () => {
            this.observeComponentCreation2(() => {
              Text.create(String(text));
              Text.fontSize(fontSize);
              Text.fontColor(fontColor);
              Text.maxLines(text === this.primaryText ? SINGLE_LINE : 2);
              Text.textOverflow({ overflow: TextOverflow.Ellipsis });
            }, Text);
            Text.pop();
          });
        }
      }, If);
      If.pop();
    }
    Column.pop();
  }

  initialRender() {
    this.observeComponentCreation2(() => {
      Row.create();
      Row.width('34%');
      Row.layoutWeight(1);
    }, Row);
    this.createIcon();
    this.createText();
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

const OPERATE_FIELDS = ['icon', 'subIcon', 'button', 'switch', 'checkBox', 'radio', 'image', 'text', 'arrow'];
const TWO_WAY = ['parentCanFocus', 'parentCanTouch', 'parentIsHover', 'parentCanHover', 'parentIsActive', 'parentFrontColor'];

class OperateItemStruct extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    for (const name of OPERATE_FIELDS) {
      this[name] = null;
    }
    this.rowSpace = 0;
    this.__switchState = new ObservedPropertySimplePU(false, this, 'switchState');
    this.__radioState = new ObservedPropertySimplePU(false, this, 'radioState');
    this.__checkBoxState = new ObservedPropertySimplePU(false, this, 'checkBoxState');
    for (const name of TWO_WAY) {
      this['__' + name] = new SynchedPropertyObjectTwoWayPU(params[name], this, name);
    }
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    copyParams(this, params, [...OPERATE_FIELDS, 'rowSpace']);
    this.__switchState.set(Boolean(this.switch?.isCheck));
    this.__radioState.set(Boolean(this.radio?.isCheck));
    this.__checkBoxState.set(Boolean(this.checkBox?.isCheck));
  }

  updateStateVars(params) {}

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    OperateItemStruct.stateNames.forEach((name) => this['__' + name].purgeDependencyOnElmtId(rmElmtId));
  }

  aboutToBeDeleted() {
    OperateItemStruct.stateNames.forEach((name) => this['__' + name].aboutToBeDeleted());
    this.aboutToBeDeletedInternal();
  }

  // An operation of its own takes the focus and touch from the row.
  takeFocus() {
    this.parentCanFocus = false;
    this.parentCanTouch = false;
  }

  createButton(button) {
    this.observeComponentCreation2(() => {
      Button.create();
      Button.type(ButtonType.Capsule);
      Button.height(28);
      Button.onHover((isHover) => {
        this.parentCanHover = !isHover;
      });
      Button.onClick(() => button?.action?.());
    }, Button);
    this.observeComponentCreation2(() => {
      Text.create(String(button?.text ?? ''));
      Text.fontSize(SECONDARY_SIZE);
      Text.maxLines(SINGLE_LINE);
    }, Text);
    Text.pop();
    Button.pop();
  }

  createIcon(icon) {
    this.observeComponentCreation2(() => {
      Button.create({ type: ButtonType.Normal });
      Button.backgroundColor(Color.Transparent);
      Button.onClick(() => icon?.action?.());
    }, Button);
    this.observeComponentCreation2(() => {
      Image.create(icon?.value);
      Image.width(24);
      Image.height(24);
      Image.fillColor(TEXT_SECONDARY);
    }, Image);
    Button.pop();
  }

  createImage(image) {
    this.observeComponentCreation2(() => {
      Image.create(image);
      Image.width(48);
      Image.height(48);
    }, Image);
  }

  createText(text) {
    this.observeComponentCreation2(() => {
      Text.create(String(text ?? ''));
      Text.fontSize(SECONDARY_SIZE);
      Text.fontColor(TEXT_SECONDARY);
      Text.maxLines(SINGLE_LINE);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
    }, Text);
    Text.pop();
  }

  createArrow(arrow) {
    this.observeComponentCreation2(() => {
      Image.create(arrow?.value ?? ARROW_ICON);
      Image.width(12);
      Image.height(24);
      Image.fillColor(TEXT_SECONDARY);
      Image.onClick(() => arrow?.action?.());
    }, Image);
  }

  createRadio(radio) {
    this.observeComponentCreation2(() => {
      Radio.create({ value: '', group: '' });
      Radio.checked(this.radioState);
      Radio.onChange((isCheck) => {
        this.radioState = isCheck;
        radio?.onChange?.(isCheck);
      });
    }, Radio);
    Radio.pop();
  }

  createCheckBox(checkBox) {
    this.observeComponentCreation2(() => {
      Checkbox.create();
      Checkbox.select(this.checkBoxState);
      Checkbox.onChange((isCheck) => {
        this.checkBoxState = isCheck;
        checkBox?.onChange?.(isCheck);
      });
    }, Checkbox);
    Checkbox.pop();
  }

  createSwitch(toggle) {
    this.observeComponentCreation2(() => {
      Toggle.create({ type: 'Switch', isOn: this.switchState });
      Toggle.onChange((isOn) => {
        this.switchState = isOn;
        toggle?.onChange?.(isOn);
      });
    }, Toggle);
    Toggle.pop();
  }

  createTextArrow(text, arrow) {
    this.observeComponentCreation2(() => {
      Row.create({ space: 4 });
      Row.onClick(() => arrow?.action?.());
    }, Row);
    this.createText(text);
    this.createArrow(arrow);
    Row.pop();
  }

  // The one operation the item names, in this order of precedence.
  initialRender() {
    this.observeComponentCreation2(() => {
      Row.create({ space: this.rowSpace });
      Row.width('calc(100% - 24vp)');
      Row.justifyContent(FlexAlign.End);
      Row.flexShrink(0);
    }, Row);
    if (this.button) {
      this.takeFocus();
      this.createButton(this.button);
    } else if (this.icon && this.subIcon) {
      this.takeFocus();
      this.createIcon(this.icon);
      this.createIcon(this.subIcon);
    } else if (this.icon) {
      this.takeFocus();
      this.createIcon(this.icon);
    } else if (this.switch) {
      this.createSwitch(this.switch);
    } else if (this.checkBox) {
      this.createCheckBox(this.checkBox);
    } else if (this.radio) {
      this.createRadio(this.radio);
    } else if (this.image) {
      this.createImage(this.image);
    } else if (this.text && this.arrow) {
      this.createTextArrow(this.text, this.arrow);
    } else if (this.text) {
      this.createText(this.text);
    } else if (this.arrow) {
      this.createArrow(this.arrow);
    }
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
defineStates(OperateItemStruct, ['switchState', 'radioState', 'checkBoxState', ...TWO_WAY]);

export class ComposeListItem extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__contentItem = new SynchedPropertyObjectOneWayPU(params.contentItem, this, 'contentItem');
    this.__operateItem = new SynchedPropertyObjectOneWayPU(params.operateItem, this, 'operateItem');
    this.__borderSize = new ObservedPropertySimplePU(0, this, 'borderSize');
    this.__frontColor = new ObservedPropertyObjectPU(Color.Transparent, this, 'frontColor');
    this.__canFocus = new ObservedPropertySimplePU(true, this, 'canFocus');
    this.__canTouch = new ObservedPropertySimplePU(true, this, 'canTouch');
    this.__canHover = new ObservedPropertySimplePU(true, this, 'canHover');
    this.__isHover = new ObservedPropertySimplePU(false, this, 'isHover');
    this.__itemHeight = new ObservedPropertySimplePU(FIRST_HEIGHT, this, 'itemHeight');
    this.__isActive = new ObservedPropertySimplePU(false, this, 'isActive');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.contentItem === undefined) {
      this.__contentItem.set(null);
    }
    if (params.operateItem === undefined) {
      this.__operateItem.set(null);
    }
    copyParams(this, params, ['borderSize', 'frontColor', 'canFocus', 'canTouch', 'canHover', 'isHover', 'itemHeight',
      'isActive']);
  }

  updateStateVars(params) {
    this.__contentItem.reset(params.contentItem);
    this.__operateItem.reset(params.operateItem);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    ComposeListItem.stateNames.forEach((name) => this['__' + name].purgeDependencyOnElmtId(rmElmtId));
  }

  aboutToBeDeleted() {
    ComposeListItem.stateNames.forEach((name) => this['__' + name].aboutToBeDeleted());
    this.aboutToBeDeletedInternal();
  }

  aboutToAppear() {
    this.itemHeight = rowHeight(this.contentItem);
  }

  initialRender() {
    this.observeComponentCreation2(() => {
      Stack.create();
      Stack.width('100%');
      Stack.height(this.itemHeight);
      Stack.focusable(this.canFocus);
      Stack.borderWidth(this.borderSize);
      Stack.borderColor(FOCUS_COLOR);
      Stack.backgroundColor(this.isHover && this.canHover ? HOVER_COLOR : this.frontColor);
      Stack.opacity(this.operateItem?.enabled === false ? DISABLED_OPACITY : 1);
      Stack.onHover((isHover) => {
        this.isHover = isHover;
      });
      Stack.onTouch((event) => {
        if (this.canTouch && event?.type === TouchType.Down) {
          this.frontColor = CLICK_COLOR;
        }
        if (event?.type === TouchType.Up || event?.type === TouchType.Cancel) {
          this.frontColor = Color.Transparent;
        }
      });
      Stack.onFocus(() => {
        this.borderSize = 2;
      });
      Stack.onBlur(() => {
        this.borderSize = 0;
      });
    }, Stack);
    this.observeComponentCreation2(() => {
      Flex.create({ justifyContent: FlexAlign.SpaceBetween, alignItems: ItemAlign.Center });
      Flex.padding({ left: 12, right: 12 });
    }, Flex);
    this.observeComponentCreation2(() => {
      If.create();
      if (this.contentItem) {
        this.ifElseBranchUpdateFunction(0, () => {
          ViewPU.create(new ContentItemStruct(this, { ...this.contentItem }, undefined, -1));
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2(() => {
      If.create();
      if (this.operateItem) {
        this.ifElseBranchUpdateFunction(0, () => {
          ViewPU.create(new OperateItemStruct(this, {
            ...Object.fromEntries(OPERATE_FIELDS.map((name) => [name, this.operateItem[name]])),
            parentCanFocus: this.__canFocus, parentCanTouch: this.__canTouch, parentIsHover: this.__isHover,
            parentCanHover: this.__canHover, parentIsActive: this.__isActive, parentFrontColor: this.__frontColor,
          }, undefined, -1));
        });
      }
    }, If);
    If.pop();
    Flex.pop();
    Stack.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
defineStates(ComposeListItem, ['contentItem', 'operateItem', 'borderSize', 'frontColor', 'canFocus', 'canTouch', 'canHover',
  'isHover', 'itemHeight', 'isActive']);

export default { ComposeListItem, IconType };
