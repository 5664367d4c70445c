/*
 * Mivo UI component module "lumoui.advanced.SplitLayout": an image with a
 * title and two lines of text beside (or above) the page's own content,
 * laid out on a grid of 4, 8 or 12 columns by the width it is given.
 */
const PRIMARY_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_headline7'], bundleName: '', moduleName: '' };
const SECONDARY_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body2'], bundleName: '', moduleName: '' };
const TERTIARY_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_caption'], bundleName: '', moduleName: '' };
const PRIMARY_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };
const SECONDARY_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_secondary'], bundleName: '', moduleName: '' };
const PADDING_START = { id: -1, type: 10002, params: ['sys.float.mivo_id_max_padding_start'], bundleName: '', moduleName: '' };
const PADDING_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_max_padding_end'], bundleName: '', moduleName: '' };

// Breakpoints (vp), the grid's columns by size and the content's span.
const SM_WIDTH = 600;
const MD_WIDTH = 840;
const COLUMNS = { xs: 4, sm: 4, md: 8, lg: 12 };
const SPAN = { xs: 4, sm: 4, md: 8, lg: 8 };
const OFFSET = { xs: 0, sm: 0, md: 0, lg: 2 };

// [image width, text part width] by layout.
const FRACTIONS = {
  sm: { image: '60%', text: '20%' },
  md: { image: '34%', text: '66%' },
  lg: { image: '17%', text: '42%' },
};

export class SplitLayout extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.container = () => {};
    this.__sizeValue = new ObservedPropertySimplePU('', this, 'sizeValue');
    this.__areaWidth = new ObservedPropertySimplePU(0, this, 'areaWidth');
    this.__mainImage = new SynchedPropertyObjectOneWayPU(params.mainImage, this, 'mainImage');
    this.__primaryText = new SynchedPropertySimpleOneWayPU(params.primaryText, this, 'primaryText');
    this.secondaryText = '';
    this.tertiaryText = '';
    this.__imageBackgroundColor = new ObservedPropertySimplePU('#19000000', this, 'imageBackgroundColor');
    this.setInitiallyProvidedValue(params);
  }

  static stateNames() {
    return ['sizeValue', 'areaWidth', 'mainImage', 'primaryText', 'imageBackgroundColor'];
  }

  setInitiallyProvidedValue(params) {
    for (const name of ['container', 'secondaryText', 'tertiaryText', 'sizeValue', 'areaWidth', 'imageBackgroundColor']) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
    if (params.primaryText === undefined) {
      this.__primaryText.set('');
    }
  }

  updateStateVars(params) {
    this.__mainImage.reset(params.mainImage);
    this.__primaryText.reset(params.primaryText);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    SplitLayout.stateNames().forEach((name) => this['__' + name].purgeDependencyOnElmtId(rmElmtId));
  }

  aboutToBeDeleted() {
    SplitLayout.stateNames().forEach((name) => this['__' + name].aboutToBeDeleted());
    this.aboutToBeDeletedInternal();
  }

  get sizeValue() {
    return this.__sizeValue.get();
  }

  set sizeValue(newValue) {
    this.__sizeValue.set(newValue);
  }

  get areaWidth() {
    return this.__areaWidth.get();
  }

  set areaWidth(newValue) {
    this.__areaWidth.set(newValue);
  }

  get mainImage() {
    return this.__mainImage.get();
  }

  set mainImage(newValue) {
    this.__mainImage.set(newValue);
  }

  get primaryText() {
    return this.__primaryText.get();
  }

  set primaryText(newValue) {
    this.__primaryText.set(newValue);
  }

  get imageBackgroundColor() {
    return this.__imageBackgroundColor.get();
  }

  set imageBackgroundColor(newValue) {
    this.__imageBackgroundColor.set(newValue);
  }

  // The layout for the width the area has: small, medium or large.
  layoutSize() {
    const width = Number(this.areaWidth) || 0;
    return width < SM_WIDTH ? 'sm' : width < MD_WIDTH ? 'md' : 'lg';
  }

  onAreaChange(oldValue, newValue) {
    console.info(`Nuvo: on area change, oldValue is ${JSON.stringify(oldValue)} value is ${JSON.stringify(newValue)}`);
    const width = Number(newValue?.width);
    this.areaWidth = Number.isFinite(width) && width > 0 ? width : 0;
    this.sizeValue = this.layoutSize();
  }

  onTextAreaChange(oldValue, newValue) {
    console.info(`pingNuvo: on area change, oldValue is${JSON.stringify(oldValue)} value is ${JSON.stringify(newValue)}`);
  }

  texts(size) {
    const top = size === 'sm' ? 24 : size === 'md' ? 36 : 48;
    this.observeComponentCreation2(() => {
      Column.create();
      Column.width(size === 'sm' ? '100%' : FRACTIONS[size].text);
      Column.margin({ top, left: PADDING_START, right: PADDING_END });
      Column.onAreaChange((oldValue, newValue) => this.onTextAreaChange(oldValue, newValue));
    }, Column);
    for (const [text, fontSize, fontColor, margin] of [
      [this.primaryText, PRIMARY_SIZE, PRIMARY_COLOR, { bottom: 8 }],
      [this.secondaryText, SECONDARY_SIZE, SECONDARY_COLOR, { top: 4, bottom: 8 }],
      [this.tertiaryText, TERTIARY_SIZE, SECONDARY_COLOR, { top: 4, bottom: 8 }],
    ]) {
      this.observeComponentCreation2(() => {
        Text.create(String(text ?? ''));
        Text.fontSize(fontSize);
        Text.fontColor(fontColor);
        Text.textAlign(size === 'sm' ? TextAlign.Center : TextAlign.Start);
        Text.margin(margin);
      }, Text);
      Text.pop();
    }
    Column.pop();
  }

  initialRender() {
    const size = this.layoutSize();
    this.observeComponentCreation2(() => {
      Column.create();
      Column.width('100%');
      Column.height('100%');
      Column.onAreaChange((oldValue, newValue) => this.onAreaChange(oldValue, newValue));
    }, Column);
    this.observeComponentCreation2(() => {
      GridRow.create({ columns: COLUMNS, breakpoints: { value: [`${SM_WIDTH}vp`, `${MD_WIDTH}vp`] } });
    }, GridRow);
    this.observeComponentCreation2(() => {
      GridCol.create({ span: SPAN, offset: OFFSET });
    }, GridCol);
    this.observeComponentCreation2(() => {
      Flex.create({ direction: size === 'sm' ? FlexDirection.Column : FlexDirection.Row, alignItems: ItemAlign.Center });
      Flex.width('100%');
    }, Flex);
    this.observeComponentCreation2(() => {
      Image.create(this.mainImage);
      Image.width(FRACTIONS[size].image);
      Image.aspectRatio(1);
      Image.margin({ top: size === 'sm' ? 96 : 48 });
      Image.backgroundColor(this.imageBackgroundColor);
    }, Image);
    this.texts(size);
    this.observeComponentCreation2(() => {
      Column.create();
      Column.width(size === 'sm' ? '100%' : FRACTIONS.md.text);
    }, Column);
    this.container();
    Column.pop();
    Flex.pop();
    GridCol.pop();
    GridRow.pop();
    Column.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

export default { SplitLayout };
