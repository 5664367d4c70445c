/*
 * Mivo UI component module "lumoui.advanced.ExceptionPrompt": a bar that
 * tells of a failure (a network that cannot be reached, say), with the tip
 * text and an optional action text on its right.
 */
const curves = globalThis.requireNapi('mivo.curves');

export const MarginType = Object.freeze({ DEFAULT_MARGIN: 0, FIT_MARGIN: 1 });

const OPACITY = 0.4;
const ANIMATION_DURATION = 250;
const FAIL_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_fail'], bundleName: '', moduleName: '' };
const ARROW_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_arrow_right'], bundleName: '', moduleName: '' };
const WARNING_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_warning'], bundleName: '', moduleName: '' };
const TEXT_SECONDARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_secondary'], bundleName: '', moduleName: '' };
const TERTIARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_tertiary'], bundleName: '', moduleName: '' };
const CLICK_EFFECT = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_click_effect'], bundleName: '', moduleName: '' };
const BACKGROUND = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_sub_background_transparent'], bundleName: '', moduleName: '' };
const TEXT_BODY1 = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body1'], bundleName: '', moduleName: '' };
const TEXT_BODY2 = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body2'], bundleName: '', moduleName: '' };
const PARAGRAPH_MARGIN = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_paragraph_margin_s'], bundleName: '', moduleName: '' };
const CORNER_RADIUS = { id: -1, type: 10002, params: ['sys.float.mivo_id_corner_radius_subtab'], bundleName: '', moduleName: '' };
const MARGIN_VERTICAL = { id: -1, type: 10002, params: ['sys.float.mivo_id_elements_margin_vertical_l'], bundleName: '', moduleName: '' };
const CARD_MARGIN_START = { id: -1, type: 10002, params: ['sys.float.mivo_id_card_margin_start'], bundleName: '', moduleName: '' };
const CARD_MARGIN_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_card_margin_end'], bundleName: '', moduleName: '' };
const DIALOG_MARGIN_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_dialog_margin_end'], bundleName: '', moduleName: '' };
const NOTIFICATION_MARGIN_START = { id: -1, type: 10002, params: ['sys.float.mivo_id_notification_margin_start'], bundleName: '', moduleName: '' };
const DEFAULT_PADDING_START = { id: -1, type: 10002, params: ['sys.float.mivo_id_default_padding_start'], bundleName: '', moduleName: '' };
const DEFAULT_PADDING_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_default_padding_end'], bundleName: '', moduleName: '' };
const MAX_PADDING_START = { id: -1, type: 10002, params: ['sys.float.mivo_id_max_padding_start'], bundleName: '', moduleName: '' };
const MAX_PADDING_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_max_padding_end'], bundleName: '', moduleName: '' };

// The bar's margins and paddings: the default ones, or those that fit a card.
const MARGINS = {
  [MarginType.DEFAULT_MARGIN]: { left: DEFAULT_PADDING_START, right: DEFAULT_PADDING_END,
    paddingLeft: CARD_MARGIN_START, paddingRight: CARD_MARGIN_END },
  [MarginType.FIT_MARGIN]: { left: MAX_PADDING_START, right: MAX_PADDING_END,
    paddingLeft: NOTIFICATION_MARGIN_START, paddingRight: DIALOG_MARGIN_END },
};

export class ExceptionPrompt extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__options = new SynchedPropertyObjectOneWayPU(params.options, this, 'options');
    this.touchBackgroundColor = BACKGROUND;
    this.onTipClick = () => {};
    this.onActionTextClick = () => {};
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.options === undefined) {
      this.__options.set({ icon: FAIL_ICON, tip: '', marginType: MarginType.DEFAULT_MARGIN, isShown: false });
    }
    for (const name of ['touchBackgroundColor', 'onTipClick', 'onActionTextClick']) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
  }

  updateStateVars(params) {
    this.__options.reset(params.options);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    this.__options.purgeDependencyOnElmtId(rmElmtId);
  }

  aboutToBeDeleted() {
    this.__options.aboutToBeDeleted();
    this.aboutToBeDeletedInternal();
  }

  get options() {
    return this.__options.get();
  }

  set options(newValue) {
    this.__options.set(newValue);
  }

  margins() {
    return MARGINS[this.options?.marginType] ?? MARGINS[MarginType.DEFAULT_MARGIN];
  }

  // The tip and, when given, the action text with its arrow.
  TextBuilder() {
    const options = this.options ?? {};
    this.observeComponentCreation2(() => {
      Flex.create({ direction: FlexDirection.Row, justifyContent: FlexAlign.SpaceBetween, alignItems: ItemAlign.Center });
      Flex.width('100%');
      Flex.borderRadius(CORNER_RADIUS);
      Flex.backgroundColor(this.touchBackgroundColor);
      Flex.onClick(() => this.onTipClick?.());
    }, Flex);
    this.observeComponentCreation2(() => {
      Row.create();
      Row.layoutWeight(1);
    }, Row);
    this.observeComponentCreation2(() => {
      Image.create(options.icon ?? FAIL_ICON);
      Image.width('24vp');
      Image.height('24vp');
      Image.fillColor(WARNING_COLOR);
    }, Image);
    this.observeComponentCreation2(() => {
      Text.create(String(options.tip ?? ''));
      Text.fontSize(TEXT_BODY1);
      Text.fontColor(WARNING_COLOR);
      Text.maxLines(2);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
      Text.margin({ left: PARAGRAPH_MARGIN, right: '12vp' });
    }, Text);
    Text.pop();
    Row.pop();
    this.observeComponentCreation2(() => {
      If.create();
      if (options.actionText) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            Row.create();
            Row.onClick(() => this.onActionTextClick?.());
            Row.onTouch((event) => {
              this.touchBackgroundColor = event?.type === TouchType.Down ? CLICK_EFFECT : BACKGROUND;
            });
          }, Row);
          this.observeComponentCreation2(() => {
            Text.create(String(options.actionText));
            Text.fontSize(TEXT_BODY2);
            Text.fontColor(TEXT_SECONDARY);
            Text.maxLines(2);
          }, Text);
          Text.pop();
          this.observeComponentCreation2(() => {
            Image.create(ARROW_ICON);
            Image.width('12vp');
            Image.height('24vp');
            Image.fillColor(TERTIARY);
            Image.opacity(OPACITY);
          }, Image);
          Row.pop();
        });
      }
    }, If);
    If.pop();
    Flex.pop();
  }

  initialRender() {
    const margins = this.margins();
    this.observeComponentCreation2(() => {
      Column.create();
      Column.position({ y: this.options?.marginTop ?? 0 });
      Column.zIndex(999);
      Column.width('100%');
      Column.padding({ left: margins.left, right: margins.right });
      Column.transition({ opacity: 0, curve: curves.cubicBezierCurve(0.2, 0, 0.2, 1), duration: ANIMATION_DURATION });
      Column.visibility(this.options?.isShown ? Visibility.Visible : Visibility.None);
    }, Column);
    this.observeComponentCreation2(() => {
      Column.create();
      Column.padding({ left: margins.paddingLeft, right: margins.paddingRight, top: MARGIN_VERTICAL, bottom: MARGIN_VERTICAL });
      Column.borderRadius(CORNER_RADIUS);
    }, Column);
    this.TextBuilder();
    Column.pop();
    Column.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

export default { ExceptionPrompt, MarginType };
