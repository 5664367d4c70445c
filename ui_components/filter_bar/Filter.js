/*
 * Mivo UI component module "lumoui.advanced.Filter": a filter bar above the
 * page's content. Each row offers the options of one filter; a choice
 * reports, per row, the name, the index and the value chosen. Rows are laid
 * out as scrolling lines (LIST_FILTER) or as wrapping lines with an expand
 * arrow (MULTI_LINE_FILTER); when the content scrolls, a floating bar shows
 * the choices in one line.
 */
const curves = globalThis.requireNapi('mivo.curves');

const ARROW_DOWN = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMAAAADACAYAAABS3GwHAAABoklEQVR42u3TQRHAIBAEQWREAAbiX9zFAF/yme4qBLB7uxYAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAlz37ndOTjP6SwQlSf4ITpP6EJ0T9CVCIuhOgIHUnREHqTYjC1JsgjUBnwjQCfQnUCHQlVCPQk2CNQEcCNgLdCNkI9CJsYetD4ELXheAFrwMFKED2ilCEzBUyspa1YmQsYwXJVraKkqlMFSZLWSpOhjJUoOwcvyJl5vgVKivHr1gZOX4Fy8bxK1omjl/hskDxMsAB+DsOwZ9xEP6KEfgjRuBvGIE/YQT+ghE4fozA8WMEjh8jcPwYgePHCBw/RuD4aY/A8ZMdgeMnOwLHT3YEjh8jcPwYgePHCBw/RuD4MQLHjxE4fozA8WMEjh8jcPwYgePHCBw/RuD4yY9AA2RHIHmyI5A42RFImuwIJEx2BJIlOwKJkh2BJMmOQIJkRyA5kkOQFMkhSAYAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACAf3zS3ae2LcrhlwAAAABJRU5ErkJggg==';
const ARROW_UP = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMAAAADACAYAAABS3GwHAAABwUlEQVR42u3TwQmAMBBE0ZRhATZg/8XFBsSjLP73IOfAzsxaAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAPCJ47z203MZksU3BBTfEFB+I0D5jQDlNwKU3whQfiNA+Y0A5TcClN8IUH4jQPmNAOU3AvLlNwLy5TcC8uU3AvLlNwLy5TcC8uU3AvLlNwLy5TcC8uU3AvLlNwLy5TcCRpV/wt8wooBGQLb8RkC+/EZAvvxGQL78RkC+/EZAvvxGQL78RoACGQGKYwQojBGgKEaAghgBimEEKIQRoAhGoPz5AriB8ueDdwvlzwfuJsqfD9ptlD8fsBspfz5Yt1L+fKBupvz5IN1OgPkA3VBw+eDcUmD5wNxUUPmg3FZA+YDcWDD5YNxaINvN3VwQbu/2ApCBDBxeFrL499HVXB6OjVxqh1Zr2TgwMqodV43llD2s+soqe1S1lVf2oOoqs+wx1VRu2WOqp9yyh1RL2WUPqY6yyx5RDeWXPaLLyS95SJeSX/KQLiM/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAN7cu/entm67QdcAAAAASUVORK5CYII=';

export const FilterType = Object.freeze({ MULTI_LINE_FILTER: 0, LIST_FILTER: 1 });

const TEXT_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };
const TEXT_COLOR_SELECTED = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary_activated'], bundleName: '', moduleName: '' };
const HOVER_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_hover'], bundleName: '', moduleName: '' };
const TEXT_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body3'], bundleName: '', moduleName: '' };
const BACKGROUND = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_background'], bundleName: '', moduleName: '' };

const OPACITY = 0.4;
const FRICTION_CUBIC_BEZIER = curves.cubicBezierCurve(0.2, 0, 0.2, 1);
const SHARP_CUBIC_BEZIER = curves.cubicBezierCurve(0.33, 0, 0.67, 1);
const INTER_POLATING_SPRING = curves.interpolatingSpring(0, 1, 328, 34);
const TRANSITION_DURATION = 100;
const ARROW_DURATION = 150;
const FLOAT_BAR_DURATION = 250;
const FLOAT_BAR_DELAY = 300;
const FLOAT_BAR_FADE_DURATION = 200;
const FLOAT_BAR_MAX_HEIGHT = '80%';
const FLOAT_BAR_MAX_WIDTH = '85%';
const ROW_HEIGHT = 40;
const ITEM_PADDING = 8;
const ITEM_CHAR_WIDTH = 14;
const ARROW_WIDTH = 36;
const DEFAULT_ROW_WIDTH = 360;
const GRADIENT_WIDTH = 16;

export class ObservedBoolean {
  constructor(value) {
    this.value = Boolean(value);
  }
}

class ObservedNumber {
  constructor(value) {
    this.value = value;
  }
}

class FontWeightArray extends Array {}
class ResourceArray extends Array {}
class BooleanArray extends Array {}

// The accessors of each state property over its wrapper.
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

function releaseStates(view) {
  view.constructor.stateNames.forEach((name) => view['__' + name].aboutToBeDeleted());
  view.aboutToBeDeletedInternal();
}

function purgeStates(view, rmElmtId) {
  view.constructor.stateNames.forEach((name) => view['__' + name].purgeDependencyOnElmtId(rmElmtId));
}

function optionTexts(filter) {
  return Array.isArray(filter?.options) ? filter.options.map((option) => String(option ?? '')) : [];
}

// A row's colours, weights and backgrounds for the option chosen.
function rowLook(count, selected) {
  const colors = new ResourceArray();
  const weights = new FontWeightArray();
  const backgrounds = new ResourceArray();
  for (let i = 0; i < count; i++) {
    colors.push(i === selected ? TEXT_COLOR_SELECTED : TEXT_COLOR);
    weights.push(i === selected ? FontWeight.Medium : FontWeight.Regular);
    backgrounds.push(Color.Transparent);
  }
  return { colors, weights, backgrounds };
}

class GradientMask extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.x0 = 0;
    this.y0 = 0;
    this.x1 = 0;
    this.y1 = 0;
    this.settings = new RenderingContextSettings(true);
    this.context2D = new CanvasRenderingContext2D(this.settings);
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    for (const name of ['x0', 'y0', 'x1', 'y1']) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
  }

  updateStateVars(params) {}

  purgeVariableDependenciesOnElmtId(rmElmtId) {}

  aboutToBeDeleted() {
    this.aboutToBeDeletedInternal();
  }

  initialRender() {
    this.observeComponentCreation2(() => {
      Column.create();
      Column.width(GRADIENT_WIDTH);
      Column.height(ROW_HEIGHT);
    }, Column);
    this.observeComponentCreation2(() => {
      Canvas.create(this.context2D);
      Canvas.width(GRADIENT_WIDTH);
      Canvas.height(ROW_HEIGHT);
      Canvas.onReady(() => {
        const gradient = this.context2D.createLinearGradient(this.x0, this.y0, this.x1, this.y1);
        gradient.addColorStop(0.0, '#ffffffff');
        gradient.addColorStop(1, '#00ffffff');
        this.context2D.fillStyle = gradient;
        this.context2D.fillRect(0, 0, GRADIENT_WIDTH, ROW_HEIGHT);
      });
    }, Canvas);
    Column.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class ListFilterRow extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__colorRow = new SynchedPropertyNesedObjectPU(params.colorRow, this, 'colorRow');
    this.__fontWeightRow = new SynchedPropertyNesedObjectPU(params.fontWeightRow, this, 'fontWeightRow');
    this.__backgroundColorRow = new SynchedPropertyNesedObjectPU(params.backgroundColorRow, this, 'backgroundColorRow');
    this.__isBackgroundHoverRow = new SynchedPropertyNesedObjectPU(params.isBackgroundHoverRow, this, 'isBackgroundHoverRow');
    this.filterRow = undefined;
    this.onItemClick = () => {};
    this.rowIndex = 0;
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    for (const name of ['filterRow', 'onItemClick', 'rowIndex']) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
  }

  updateStateVars(params) {
    for (const name of ListFilterRow.stateNames) {
      this['__' + name].set(params[name]);
    }
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    purgeStates(this, rmElmtId);
  }

  aboutToBeDeleted() {
    releaseStates(this);
  }

  // One option: its text in the row's colour and weight for it.
  optionItem(text, index) {
    this.observeComponentCreation2(() => {
      Text.create(text);
      Text.fontSize(TEXT_SIZE);
      Text.fontColor(this.colorRow[index]);
      Text.fontWeight(this.fontWeightRow[index]);
      Text.backgroundColor(this.isBackgroundHoverRow[index] ? HOVER_COLOR : this.backgroundColorRow[index]);
      Text.padding({ left: ITEM_PADDING, right: ITEM_PADDING });
      Text.height(ROW_HEIGHT);
      Text.onHover((isHover) => {
        animateTo({ curve: FRICTION_CUBIC_BEZIER, duration: TRANSITION_DURATION }, () => {
          this.isBackgroundHoverRow[index] = isHover;
        });
      });
      Text.onClick(() => this.onItemClick(index));
    }, Text);
    Text.pop();
  }

  initialRender() {
    const texts = optionTexts(this.filterRow);
    this.observeComponentCreation2(() => {
      Stack.create({ alignContent: Alignment.End });
    }, Stack);
    this.observeComponentCreation2(() => {
      List.create();
      List.listDirection(Axis.Horizontal);
      List.scrollBar(BarState.Off);
      List.height(ROW_HEIGHT);
      List.edgeEffect(EdgeEffect.None);
    }, List);
    this.observeComponentCreation2((elmtId) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, texts, (text, index) => {
        this.observeComponentCreation2(() => {
          ListItem.create();
        }, ListItem);
        this.optionItem(text, index);
        ListItem.pop();
      });
    }, ForEach);
    ForEach.pop();
    List.pop();
    ViewPU.create(new GradientMask(this, { x0: 0, y0: ROW_HEIGHT / 2, x1: GRADIENT_WIDTH, y1: ROW_HEIGHT / 2 }, undefined, -1));
    Stack.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
defineStates(ListFilterRow, ['colorRow', 'fontWeightRow', 'backgroundColorRow', 'isBackgroundHoverRow']);

class MultiFilterRow extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__colorRow = new SynchedPropertyNesedObjectPU(params.colorRow, this, 'colorRow');
    this.__fontWeightRow = new SynchedPropertyNesedObjectPU(params.fontWeightRow, this, 'fontWeightRow');
    this.__backgroundColorRow = new SynchedPropertyNesedObjectPU(params.backgroundColorRow, this, 'backgroundColorRow');
    this.__isBackgroundHoverRow = new SynchedPropertyNesedObjectPU(params.isBackgroundHoverRow, this, 'isBackgroundHoverRow');
    this.__twoLineModeItemNum = new SynchedPropertyNesedObjectPU(params.twoLineModeItemNum, this, 'twoLineModeItemNum');
    this.__twoLineModeItemNumRecord = new SynchedPropertyNesedObjectPU(params.twoLineModeItemNumRecord, this,
      'twoLineModeItemNumRecord');
    this.__arrowShowStateRow = new SynchedPropertyNesedObjectPU(params.arrowShowStateRow, this, 'arrowShowStateRow');
    this.__isArrowIconDown = new SynchedPropertyNesedObjectPU(params.isArrowIconDown, this, 'isArrowIconDown');
    this.__arrowBgColorRow = new ObservedPropertyObjectPU(Color.Transparent, this, 'arrowBgColorRow');
    this.filterRow = undefined;
    this.onItemClick = () => {};
    this.rowIndex = 0;
    this.rowWidth = DEFAULT_ROW_WIDTH;
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    for (const name of ['filterRow', 'onItemClick', 'rowIndex', 'rowWidth', 'arrowBgColorRow']) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
  }

  updateStateVars(params) {
    for (const name of MultiFilterRow.stateNames.filter((each) => each !== 'arrowBgColorRow')) {
      this['__' + name].set(params[name]);
    }
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    purgeStates(this, rmElmtId);
  }

  aboutToBeDeleted() {
    releaseStates(this);
  }

  // How many options fit in the first line beside the expand arrow; the
  // arrow shows only when they do not all fit.
  calcMultiFilterRowItemNum() {
    const texts = optionTexts(this.filterRow);
    const width = Number(this.rowWidth) > 0 ? Number(this.rowWidth) : DEFAULT_ROW_WIDTH;
    let used = 0;
    let fit = 0;
    for (const text of texts) {
      const itemWidth = text.length * ITEM_CHAR_WIDTH + 2 * ITEM_PADDING;
      if (used + itemWidth > width - ARROW_WIDTH) {
        break;
      }
      used += itemWidth;
      fit++;
    }
    this.arrowShowStateRow.value = fit < texts.length;
    this.twoLineModeItemNum.value = fit;
    this.twoLineModeItemNumRecord.value = fit;
    return fit;
  }

  DownAndUpArrow() {
    this.observeComponentCreation2(() => {
      Row.create();
      Row.width(ARROW_WIDTH);
      Row.height(ROW_HEIGHT);
      Row.backgroundColor(this.arrowBgColorRow);
      Row.onClick(() => {
        animateTo({ curve: SHARP_CUBIC_BEZIER, duration: ARROW_DURATION }, () => {
          this.isArrowIconDown.value = !this.isArrowIconDown.value;
          this.twoLineModeItemNum.value = this.isArrowIconDown.value ? this.twoLineModeItemNumRecord.value
            : optionTexts(this.filterRow).length;
        });
      });
    }, Row);
    this.observeComponentCreation2(() => {
      Image.create(this.isArrowIconDown.value ? ARROW_DOWN : ARROW_UP);
      Image.width(24);
      Image.height(24);
      Image.fillColor(TEXT_COLOR);
    }, Image);
    Row.pop();
  }

  initialRender() {
    const texts = optionTexts(this.filterRow);
    this.calcMultiFilterRowItemNum();
    const shown = this.isArrowIconDown.value ? this.twoLineModeItemNum.value : texts.length;
    this.observeComponentCreation2(() => {
      Row.create();
      Row.width('100%');
      Row.alignItems(VerticalAlign.Top);
    }, Row);
    this.observeComponentCreation2(() => {
      Flex.create({ direction: FlexDirection.Row, wrap: 'Wrap' });
      Flex.layoutWeight(1);
    }, Flex);
    this.observeComponentCreation2((elmtId) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, texts.slice(0, shown), (text, index) => {
        this.observeComponentCreation2(() => {
          Text.create(text);
          Text.fontSize(TEXT_SIZE);
          Text.fontColor(this.colorRow[index]);
          Text.fontWeight(this.fontWeightRow[index]);
          Text.backgroundColor(this.isBackgroundHoverRow[index] ? HOVER_COLOR : this.backgroundColorRow[index]);
          Text.padding({ left: ITEM_PADDING, right: ITEM_PADDING });
          Text.height(ROW_HEIGHT);
          Text.onClick(() => this.onItemClick(index));
        }, Text);
        Text.pop();
      });
    }, ForEach);
    ForEach.pop();
    Flex.pop();
    this.observeComponentCreation2(() => {
      If.create();
      if (this.arrowShowStateRow.value) {
        this.ifElseBranchUpdateFunction(0, () => this.DownAndUpArrow());
      }
    }, If);
    If.pop();
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
defineStates(MultiFilterRow, ['colorRow', 'fontWeightRow', 'backgroundColorRow', 'isBackgroundHoverRow',
  'twoLineModeItemNum', 'twoLineModeItemNumRecord', 'arrowShowStateRow', 'isArrowIconDown', 'arrowBgColorRow']);

export class Filter extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.container = () => {};
    this.__multiFilters = new SynchedPropertyObjectOneWayPU(params.multiFilters, this, 'multiFilters');
    this.__additionFilters = new SynchedPropertyObjectOneWayPU(params.additionFilters, this, 'additionFilters');
    this.__filterType = new SynchedPropertySimpleOneWayPU(params.filterType, this, 'filterType');
    this.onFilterChanged = null;
    this.selectedFilters = null;
    this.__colorArr = new ObservedPropertyObjectPU([], this, 'colorArr');
    this.__fontWeightArr = new ObservedPropertyObjectPU([], this, 'fontWeightArr');
    this.__backgroundColorArr = new ObservedPropertyObjectPU([], this, 'backgroundColorArr');
    this.__isBackgroundHover = new ObservedPropertyObjectPU([], this, 'isBackgroundHover');
    this.__floatArrowBgColor = new ObservedPropertyObjectPU(Color.Transparent, this, 'floatArrowBgColor');
    this.__isFloatBarShow = new ObservedPropertySimplePU(false, this, 'isFloatBarShow');
    this.__isFloatShowAllFilter = new ObservedPropertySimplePU(false, this, 'isFloatShowAllFilter');
    this.__floatFilterBarText = new ObservedPropertySimplePU('', this, 'floatFilterBarText');
    this.__twoLineModeItemNum = new ObservedPropertyObjectPU([], this, 'twoLineModeItemNum');
    this.__twoLineModeItemNumRecord = new ObservedPropertyObjectPU([], this, 'twoLineModeItemNumRecord');
    this.__arrowShowState = new ObservedPropertyObjectPU([], this, 'arrowShowState');
    this.__isArrowIconDown = new ObservedPropertyObjectPU([], this, 'isArrowIconDown');
    this.__additionColorArr = new ObservedPropertyObjectPU([], this, 'additionColorArr');
    this.__additionFontWeightArr = new ObservedPropertyObjectPU([], this, 'additionFontWeightArr');
    this.__additionBackgroundColorArr = new ObservedPropertyObjectPU([], this, 'additionBackgroundColorArr');
    this.filterDynamicHeight = 0;
    this.additionSelectedIndex = -1;
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    for (const name of ['container', 'onFilterChanged', 'selectedFilters']) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
    if (params.multiFilters === undefined) {
      this.__multiFilters.set([]);
    }
    if (params.additionFilters === undefined) {
      this.__additionFilters.set(null);
    }
    if (params.filterType === undefined) {
      this.__filterType.set(FilterType.LIST_FILTER);
    }
  }

  updateStateVars(params) {
    this.__multiFilters.reset(params.multiFilters);
    this.__additionFilters.reset(params.additionFilters);
    this.__filterType.reset(params.filterType ?? FilterType.LIST_FILTER);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    purgeStates(this, rmElmtId);
  }

  aboutToBeDeleted() {
    releaseStates(this);
  }

  aboutToAppear() {
    this.initParams();
  }

  rows() {
    return Array.isArray(this.multiFilters) ? this.multiFilters.filter((row) => row && typeof row === 'object') : [];
  }

  // Each row's look with its first option chosen, unless the page chose.
  initParams() {
    const rows = this.rows();
    const chosen = Array.isArray(this.selectedFilters) ? this.selectedFilters : [];
    this.selectedFilters = rows.map((row, index) => {
      const texts = optionTexts(row);
      const given = chosen[index]?.index;
      const at = Number.isInteger(given) && given >= 0 && given < texts.length ? given : 0;
      return { name: row.name, index: texts.length > 0 ? at : -1, value: texts[at] ?? '' };
    });
    const looks = rows.map((row, index) => rowLook(optionTexts(row).length, this.selectedFilters[index].index));
    this.colorArr = looks.map((look) => look.colors);
    this.fontWeightArr = looks.map((look) => look.weights);
    this.backgroundColorArr = looks.map((look) => look.backgrounds);
    this.isBackgroundHover = rows.map((row) => BooleanArray.from(optionTexts(row), () => false));
    this.twoLineModeItemNum = rows.map(() => new ObservedNumber(0));
    this.twoLineModeItemNumRecord = rows.map(() => new ObservedNumber(0));
    this.arrowShowState = rows.map(() => new ObservedBoolean(false));
    this.isArrowIconDown = rows.map(() => new ObservedBoolean(true));
    const additions = optionTexts(this.additionFilters);
    const additionLook = rowLook(additions.length, this.additionSelectedIndex);
    this.additionColorArr = additionLook.colors;
    this.additionFontWeightArr = additionLook.weights;
    this.additionBackgroundColorArr = additionLook.backgrounds;
    this.refreshFloatFilterBarText();
  }

  // A choice in row `rowIndex`; an index outside the row is ignored.
  filterItemClick(rowIndex, colIndex) {
    const row = this.rows()[rowIndex];
    const texts = optionTexts(row);
    if (!row || !Number.isInteger(colIndex) || colIndex < 0 || colIndex >= texts.length) {
      return;
    }
    const look = rowLook(texts.length, colIndex);
    this.colorArr[rowIndex] = look.colors;
    this.fontWeightArr[rowIndex] = look.weights;
    this.colorArr = [...this.colorArr];
    this.fontWeightArr = [...this.fontWeightArr];
    this.selectedFilters[rowIndex] = { name: row.name, index: colIndex, value: texts[colIndex] };
    this.refreshFloatFilterBarText();
    this.reportChange();
  }

  // The addition row's one option turns on and off.
  additionItemClick(index) {
    const texts = optionTexts(this.additionFilters);
    if (!Number.isInteger(index) || index < 0 || index >= texts.length) {
      return;
    }
    this.additionSelectedIndex = this.additionSelectedIndex === index ? -1 : index;
    const look = rowLook(texts.length, this.additionSelectedIndex);
    this.additionColorArr = look.colors;
    this.additionFontWeightArr = look.weights;
    this.refreshFloatFilterBarText();
    this.reportChange();
  }

  reportChange() {
    if (typeof this.onFilterChanged !== 'function') {
      return;
    }
    const result = this.selectedFilters.map((each) => ({ ...each }));
    if (this.additionSelectedIndex >= 0) {
      result.push({ name: this.additionFilters.name, index: this.additionSelectedIndex,
        value: optionTexts(this.additionFilters)[this.additionSelectedIndex] });
    }
    this.onFilterChanged(result);
  }

  refreshFloatFilterBarText() {
    const values = (this.selectedFilters ?? []).filter((each) => each.index >= 0).map((each) => each.value);
    if (this.additionSelectedIndex >= 0) {
      values.push(optionTexts(this.additionFilters)[this.additionSelectedIndex]);
    }
    this.floatFilterBarText = values.join('/');
  }

  rowParams(index) {
    return {
      filterRow: this.rows()[index], rowIndex: index, colorRow: this.colorArr[index], fontWeightRow: this.fontWeightArr[index],
      backgroundColorRow: this.backgroundColorArr[index], isBackgroundHoverRow: this.isBackgroundHover[index],
      onItemClick: (colIndex) => this.filterItemClick(index, colIndex),
    };
  }

  ListFilter() {
    this.observeComponentCreation2(() => {
      Column.create();
      Column.width('100%');
      Column.onAreaChange((oldValue, newValue) => {
        this.filterDynamicHeight = Number(newValue?.height) || 0;
        console.info(`filter height: ${this.filterDynamicHeight}`);
      });
    }, Column);
    this.observeComponentCreation2((elmtId) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, this.rows(), (row, index) => {
        ViewPU.create(new ListFilterRow(this, this.rowParams(index), undefined, -1));
      });
    }, ForEach);
    ForEach.pop();
    this.AdditionFilterList();
    Column.pop();
  }

  MultiLineFilter() {
    this.observeComponentCreation2(() => {
      Column.create();
      Column.width('100%');
    }, Column);
    this.observeComponentCreation2((elmtId) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, this.rows(), (row, index) => {
        ViewPU.create(new MultiFilterRow(this, {
          ...this.rowParams(index), twoLineModeItemNum: this.twoLineModeItemNum[index],
          twoLineModeItemNumRecord: this.twoLineModeItemNumRecord[index], arrowShowStateRow: this.arrowShowState[index],
          isArrowIconDown: this.isArrowIconDown[index],
        }, undefined, -1));
      });
    }, ForEach);
    ForEach.pop();
    this.AdditionFilterList();
    Column.pop();
  }

  AdditionFilterList() {
    const texts = optionTexts(this.additionFilters);
    this.observeComponentCreation2(() => {
      If.create();
      if (texts.length > 0) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            Row.create();
            Row.height(ROW_HEIGHT);
          }, Row);
          this.observeComponentCreation2((elmtId) => {
            ForEach.create();
            this.forEachUpdateFunction(elmtId, texts, (text, index) => {
              this.observeComponentCreation2(() => {
                Text.create(text);
                Text.fontSize(TEXT_SIZE);
                Text.fontColor(this.additionColorArr[index]);
                Text.fontWeight(this.additionFontWeightArr[index]);
                Text.backgroundColor(this.additionBackgroundColorArr[index]);
                Text.padding({ left: ITEM_PADDING, right: ITEM_PADDING });
                Text.onClick(() => this.additionItemClick(index));
              }, Text);
              Text.pop();
            });
          }, ForEach);
          ForEach.pop();
          Row.pop();
        });
      }
    }, If);
    If.pop();
  }

  FilterHeader() {
    this.observeComponentCreation2(() => {
      Column.create();
      Column.width('100%');
      Column.backgroundColor(BACKGROUND);
    }, Column);
    if (this.filterType === FilterType.MULTI_LINE_FILTER) {
      this.MultiLineFilter();
    } else {
      this.ListFilter();
    }
    Column.pop();
  }

  // The filters in full, dropped from the floating bar.
  FloatFilterHeader() {
    this.observeComponentCreation2(() => {
      Column.create();
      Column.width('100%');
      Column.constraintSize({ maxHeight: FLOAT_BAR_MAX_HEIGHT });
      Column.transition({ curve: INTER_POLATING_SPRING, duration: FLOAT_BAR_DURATION });
      Column.backgroundColor(BACKGROUND);
    }, Column);
    this.FilterHeader();
    Column.pop();
  }

  // The choices in one line, shown while the content scrolls.
  FloatFilterBar() {
    this.observeComponentCreation2(() => {
      Row.create();
      Row.width('100%');
      Row.height(ROW_HEIGHT);
      Row.justifyContent(FlexAlign.Center);
      Row.transition({ opacity: 0, delay: FLOAT_BAR_DELAY, duration: FLOAT_BAR_FADE_DURATION });
      Row.onClick(() => {
        animateTo({ curve: INTER_POLATING_SPRING, duration: FLOAT_BAR_DURATION }, () => {
          this.isFloatShowAllFilter = true;
        });
      });
    }, Row);
    this.observeComponentCreation2(() => {
      Text.create(this.floatFilterBarText);
      Text.fontSize(TEXT_SIZE);
      Text.fontColor(TEXT_COLOR_SELECTED);
      Text.constraintSize({ maxWidth: FLOAT_BAR_MAX_WIDTH });
      Text.maxLines(1);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
    }, Text);
    Text.pop();
    this.observeComponentCreation2(() => {
      Image.create(ARROW_DOWN);
      Image.width(24);
      Image.height(24);
      Image.opacity(OPACITY);
      Image.backgroundColor(this.floatArrowBgColor);
    }, Image);
    Row.pop();
  }

  initialRender() {
    if (this.colorArr.length !== this.rows().length) {
      this.initParams();
    }
    this.observeComponentCreation2(() => {
      Stack.create({ alignContent: Alignment.Top });
      Stack.clip(true);
      Stack.onAreaChange((oldValue, newValue) => {
        console.info(`stack height: ${Number(newValue?.height) || 0}`);
      });
    }, Stack);
    this.observeComponentCreation2(() => {
      List.create();
      List.width('100%');
      List.height('100%');
      List.edgeEffect(EdgeEffect.Spring);
      List.onScrollIndex((first) => {
        this.isFloatBarShow = first > 0;
        if (first === 0) {
          this.isFloatShowAllFilter = false;
        }
      });
    }, List);
    this.observeComponentCreation2(() => {
      ListItem.create();
    }, ListItem);
    this.FilterHeader();
    ListItem.pop();
    this.observeComponentCreation2(() => {
      ListItem.create();
    }, ListItem);
    this.container();
    ListItem.pop();
    List.pop();
    this.observeComponentCreation2(() => {
      If.create();
      if (this.isFloatBarShow) {
        this.ifElseBranchUpdateFunction(0, () => {
          if (this.isFloatShowAllFilter) {
            this.FloatFilterHeader();
          } else {
            this.FloatFilterBar();
          }
        });
      }
    }, If);
    If.pop();
    Stack.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
defineStates(Filter, ['multiFilters', 'additionFilters', 'filterType', 'colorArr', 'fontWeightArr', 'backgroundColorArr',
  'isBackgroundHover', 'floatArrowBgColor', 'isFloatBarShow', 'isFloatShowAllFilter', 'floatFilterBarText',
  'twoLineModeItemNum', 'twoLineModeItemNumRecord', 'arrowShowState', 'isArrowIconDown', 'additionColorArr',
  'additionFontWeightArr', 'additionBackgroundColorArr']);

export default { Filter, FilterType, ObservedBoolean };
