/*
 * Mivo UI component module "lumoui.advanced.Counter": a counter of a number
 * (list, compact or inline) or of a date, with decrease and increase buttons.
 */
export const CounterType = Object.freeze({ LIST: 0, COMPACT: 1, INLINE: 2, INLINE_DATE: 3 });

// The date field that has the focus: year, month, day.
const FocusText = Object.freeze({ NONE: 0, TEXT1: 1, TEXT2: 2, TEXT3: 3 });

export class CommonOptions {}
export class InlineStyleOptions extends CommonOptions {}
export class NumberStyleOptions extends InlineStyleOptions {}
export class DateStyleOptions extends CommonOptions {}
export class CounterOptions {}

export class DateData {
  constructor(year, month, day) {
    this.year = year;
    this.month = month;
    this.day = day;
  }

  toString() {
    const twoDigits = (value) => (value < CounterConstant.COUNTER_TEN_NUMBER ? '0' + value : String(value));
    return this.year + '-' + twoDigits(this.month) + '-' + twoDigits(this.day);
  }
}

class CounterResource {}
CounterResource.BUTTON_BORDER_FOCUSED_WIDTH = '2vp';
CounterResource.BUTTON_BORDER_BLUR_WIDTH = '0vp';
CounterResource.COUNTER_BORDER_WIDTH = '1vp';
CounterResource.COUNTER_LIST_HEIGHT = '48vp';
CounterResource.COUNTER_LIST_BUTTON_ICON_SIZE = '20vp';
CounterResource.COUNTER_LIST_BUTTON_SIZE = '32vp';
CounterResource.COUNTER_LIST_BUTTON_RADIUS = '16vp';
CounterResource.COUNTER_LIST_BUTTON_TEXT_DISTANCE = '8vp';
CounterResource.COUNTER_LIST_FOCUS_BORDER_SIZE = '30vp';
CounterResource.COUNTER_LIST_FOCUS_BORDER_RADIUS = '15vp';
CounterResource.COUNTER_LIST_BUTTON_HOT_SPOT_X = '-8vp';
CounterResource.COUNTER_LIST_BUTTON_HOT_SPOT_Y = '-8vp';
CounterResource.COUNTER_COMPACT_BUTTON_ICON_SIZE = '16vp';
CounterResource.COUNTER_COMPACT_BUTTON_SIZE = '24vp';
CounterResource.COUNTER_COMPACT_BUTTON_RADIUS = '12vp';
CounterResource.COUNTER_COMPACT_BUTTON_TEXT_DISTANCE = '10vp';
CounterResource.COUNTER_COMPACT_CONTAINER_HEIGHT = '28vp';
CounterResource.COUNTER_COMPACT_CONTAINER_RADIUS = '14vp';
CounterResource.COUNTER_COMPACT_CONTAINER_LABEL_DISTANCE = '8vp';
CounterResource.COUNTER_COMPACT_FOCUS_BORDER_SIZE = '22vp';
CounterResource.COUNTER_COMPACT_FOCUS_BORDER_RADIUS = '11vp';
CounterResource.COUNTER_INLINE_BUTTON_ICON_WIDTH = '24vp';
CounterResource.COUNTER_INLINE_BUTTON_ICON_HEIGHT = '12vp';
CounterResource.COUNTER_INLINE_BUTTON_TEXT_DISTANCE = '12vp';
CounterResource.COUNTER_INLINE_CONTAINER_HEIGHT = '32vp';
CounterResource.COUNTER_INLINE_BUTTON_WIDTH = '32vp';
CounterResource.COUNTER_INLINE_BUTTON_HEIGHT = '16vp';
CounterResource.COUNTER_INLINE_RADIUS = '8vp';
CounterResource.COUNTER_INLINE_FOCUS_BORDER_WIDTH = '28vp';
CounterResource.COUNTER_INLINE_FOCUS_BORDER_HEIGHT = '13.5vp';
CounterResource.COUNTER_INLINE_DATE_TEXT_MARGIN = '12vp';
CounterResource.COUNTER_BUTTON_INITIAL_OPACITY = 1;
CounterResource.COUNTER_BUTTON_DISABLE_OPACITY = 0.4;
CounterResource.ADD = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_add'], bundleName: '', moduleName: '' };
CounterResource.MINUS = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_minus'], bundleName: '', moduleName: '' };
CounterResource.ARROW_UP = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_arrow_up'], bundleName: '', moduleName: '' };
CounterResource.ARROW_DOWN = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_arrow_down'], bundleName: '', moduleName: '' };
CounterResource.BUTTON_NORMAL = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_button_normal'], bundleName: '', moduleName: '' };
CounterResource.COLOR_PRIMARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_primary'], bundleName: '', moduleName: '' };
CounterResource.FOCUSED_OUTLINE = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_focused_outline'], bundleName: '', moduleName: '' };
CounterResource.TEXT_PRIMARY = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };
CounterResource.COMPONENT_NORMAL = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_component_normal'], bundleName: '', moduleName: '' };
CounterResource.TEXT_SIZE_BODY1 = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body1'], bundleName: '', moduleName: '' };
CounterResource.TEXT_SIZE_BODY2 = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body2'], bundleName: '', moduleName: '' };
CounterResource.DEFAULT_PADDING_START = { id: -1, type: 10002, params: ['sys.float.mivo_id_default_padding_start'], bundleName: '', moduleName: '' };
CounterResource.DEFAULT_PADDING_END = { id: -1, type: 10002, params: ['sys.float.mivo_id_default_padding_end'], bundleName: '', moduleName: '' };

class CounterConstant {}
CounterConstant.COUNTER_MAX_YEAR = 5000;
CounterConstant.COUNTER_MIN_YEAR = 1;
CounterConstant.COUNTER_INITIAL_MONTH = 1;
CounterConstant.COUNTER_INITIAL_DAY = 1;
CounterConstant.COUNTER_INITIAL_STEP = 1;
CounterConstant.COUNTER_TEN_NUMBER = 10;
CounterConstant.COUNTER_MIN_MONTH = 1;
CounterConstant.COUNTER_MAX_MONTH = 12;
CounterConstant.COUNTER_MIN_DAY = 1;
CounterConstant.KEYCODE_DPAD_UP = 2012;
CounterConstant.KEYCODE_DPAD_DOWN = 2013;
CounterConstant.KEYCODE_DPAD_LEFT = 2014;
CounterConstant.KEYCODE_DPAD_RIGHT = 2015;
CounterConstant.KEYCODE_MOVE_HOME = 2081;
CounterConstant.KEYCODE_MOVE_END = 2082;
CounterConstant.KEYCODE_TAB = 2049;
CounterConstant.KEYCODE_ESC = 2070;
CounterConstant.COUNTER_MIN_VALUE = 0;
CounterConstant.COUNTER_MAX_VALUE = 999;
CounterConstant.JANUARY = 1;
CounterConstant.FEBRUARY = 2;
CounterConstant.MARCH = 3;
CounterConstant.APRIL = 4;
CounterConstant.MAY = 5;
CounterConstant.JUNE = 6;
CounterConstant.JULY = 7;
CounterConstant.AUGUST = 8;
CounterConstant.SEPTEMBER = 9;
CounterConstant.OCTOBER = 10;
CounterConstant.NOVEMBER = 11;
CounterConstant.DECEMBER = 12;
CounterConstant.BIG_MONTH_DAYS = 31;
CounterConstant.SMALL_MONTH_DAYS = 30;
CounterConstant.FEBRUARY_DAYS = 28;
CounterConstant.AUSPICIOUS_FEBRUARY_DAYS = 29;
CounterConstant.AUSPICIOUS_FOUR = 4;
CounterConstant.AUSPICIOUS_HUNDRED = 100;
CounterConstant.AUSPICIOUS_FOUR_HUNDRED = 400;

// A whole number from a setting, or undefined for anything else.
const wholeNumber = (value) => (typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : undefined);
const call = (callback, ...args) => (typeof callback === 'function' ? callback(...args) : undefined);

export class CounterComponent extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__options = new SynchedPropertyObjectOneWayPU(params.options, this, 'options');
    this.__type = new ObservedPropertySimplePU(CounterType.LIST, this, 'type');
    this.__focusEnable = new ObservedPropertySimplePU(true, this, 'focusEnable');
    this.__step = new ObservedPropertySimplePU(CounterConstant.COUNTER_INITIAL_STEP, this, 'step');
    this.__inputValue = new ObservedPropertySimplePU('0', this, 'inputValue');
    this.__inputYear = new ObservedPropertySimplePU(CounterConstant.COUNTER_MIN_YEAR, this, 'inputYear');
    this.__inputMoon = new ObservedPropertySimplePU(0, this, 'inputMoon');
    this.__inputDay = new ObservedPropertySimplePU(0, this, 'inputDay');
    this.__inputHour = new ObservedPropertySimplePU(0, this, 'inputHour');
    this.__inputMinute = new ObservedPropertySimplePU(0, this, 'inputMinute');
    this.__inputSecond = new ObservedPropertySimplePU(0, this, 'inputSecond');
    this.__subOpacity = new ObservedPropertySimplePU(CounterResource.COUNTER_BUTTON_INITIAL_OPACITY, this, 'subOpacity');
    this.__addOpacity = new ObservedPropertySimplePU(CounterResource.COUNTER_BUTTON_INITIAL_OPACITY, this, 'addOpacity');
    this.__subBtnStateEffect = new ObservedPropertySimplePU(true, this, 'subBtnStateEffect');
    this.__addBtnStateEffect = new ObservedPropertySimplePU(true, this, 'addBtnStateEffect');
    this.__focusText = new ObservedPropertySimplePU(FocusText.NONE, this, 'focusText');
    this.__hasFocusText1 = new ObservedPropertySimplePU(false, this, 'hasFocusText1');
    this.__hasFocusText2 = new ObservedPropertySimplePU(false, this, 'hasFocusText2');
    this.__hasFocusText3 = new ObservedPropertySimplePU(false, this, 'hasFocusText3');
    this.__subBtnFocusWidh = new ObservedPropertySimplePU('0vp', this, 'subBtnFocusWidh');
    this.__addBtnFocusWidh = new ObservedPropertySimplePU('0vp', this, 'addBtnFocusWidh');
    this.__value = new ObservedPropertySimplePU(0, this, 'value');
    this.__year = new ObservedPropertySimplePU(CounterConstant.COUNTER_MIN_YEAR, this, 'year');
    this.__month = new ObservedPropertySimplePU(CounterConstant.COUNTER_INITIAL_MONTH, this, 'month');
    this.__day = new ObservedPropertySimplePU(CounterConstant.COUNTER_INITIAL_DAY, this, 'day');
    this.__hour = new ObservedPropertySimplePU(0, this, 'hour');
    this.__minute = new ObservedPropertySimplePU(0, this, 'minute');
    this.__second = new ObservedPropertySimplePU(0, this, 'second');
    this.__subBtnEnabled = new ObservedPropertySimplePU(true, this, 'subBtnEnabled');
    this.__addBtnEnabled = new ObservedPropertySimplePU(true, this, 'addBtnEnabled');
    this.__hasInputText1 = new ObservedPropertySimplePU(false, this, 'hasInputText1');
    this.__hasInputText2 = new ObservedPropertySimplePU(false, this, 'hasInputText2');
    this.__hasInputText3 = new ObservedPropertySimplePU(false, this, 'hasInputText3');
    this.__textWidth = new ObservedPropertySimplePU(0, this, 'textWidth');
    this.__min = new ObservedPropertySimplePU(CounterConstant.COUNTER_MIN_VALUE, this, 'min');
    this.__max = new ObservedPropertySimplePU(CounterConstant.COUNTER_MAX_VALUE, this, 'max');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.type !== undefined) {
      this.type = params.type;
    }
    if (params.focusEnable !== undefined) {
      this.focusEnable = params.focusEnable;
    }
    if (params.step !== undefined) {
      this.step = params.step;
    }
    if (params.inputValue !== undefined) {
      this.inputValue = params.inputValue;
    }
    if (params.inputYear !== undefined) {
      this.inputYear = params.inputYear;
    }
    if (params.inputMoon !== undefined) {
      this.inputMoon = params.inputMoon;
    }
    if (params.inputDay !== undefined) {
      this.inputDay = params.inputDay;
    }
    if (params.inputHour !== undefined) {
      this.inputHour = params.inputHour;
    }
    if (params.inputMinute !== undefined) {
      this.inputMinute = params.inputMinute;
    }
    if (params.inputSecond !== undefined) {
      this.inputSecond = params.inputSecond;
    }
    if (params.subOpacity !== undefined) {
      this.subOpacity = params.subOpacity;
    }
    if (params.addOpacity !== undefined) {
      this.addOpacity = params.addOpacity;
    }
    if (params.subBtnStateEffect !== undefined) {
      this.subBtnStateEffect = params.subBtnStateEffect;
    }
    if (params.addBtnStateEffect !== undefined) {
      this.addBtnStateEffect = params.addBtnStateEffect;
    }
    if (params.focusText !== undefined) {
      this.focusText = params.focusText;
    }
    if (params.hasFocusText1 !== undefined) {
      this.hasFocusText1 = params.hasFocusText1;
    }
    if (params.hasFocusText2 !== undefined) {
      this.hasFocusText2 = params.hasFocusText2;
    }
    if (params.hasFocusText3 !== undefined) {
      this.hasFocusText3 = params.hasFocusText3;
    }
    if (params.subBtnFocusWidh !== undefined) {
      this.subBtnFocusWidh = params.subBtnFocusWidh;
    }
    if (params.addBtnFocusWidh !== undefined) {
      this.addBtnFocusWidh = params.addBtnFocusWidh;
    }
    if (params.value !== undefined) {
      this.value = params.value;
    }
    if (params.year !== undefined) {
      this.year = params.year;
    }
    if (params.month !== undefined) {
      this.month = params.month;
    }
    if (params.day !== undefined) {
      this.day = params.day;
    }
    if (params.hour !== undefined) {
      this.hour = params.hour;
    }
    if (params.minute !== undefined) {
      this.minute = params.minute;
    }
    if (params.second !== undefined) {
      this.second = params.second;
    }
    if (params.subBtnEnabled !== undefined) {
      this.subBtnEnabled = params.subBtnEnabled;
    }
    if (params.addBtnEnabled !== undefined) {
      this.addBtnEnabled = params.addBtnEnabled;
    }
    if (params.hasInputText1 !== undefined) {
      this.hasInputText1 = params.hasInputText1;
    }
    if (params.hasInputText2 !== undefined) {
      this.hasInputText2 = params.hasInputText2;
    }
    if (params.hasInputText3 !== undefined) {
      this.hasInputText3 = params.hasInputText3;
    }
    if (params.textWidth !== undefined) {
      this.textWidth = params.textWidth;
    }
    if (params.min !== undefined) {
      this.min = params.min;
    }
    if (params.max !== undefined) {
      this.max = params.max;
    }
  }

  updateStateVars(params) {
    this.__options.reset(params.options);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of [
      'options', 'type', 'focusEnable', 'step', 'inputValue', 'inputYear', 'inputMoon', 'inputDay',
      'inputHour', 'inputMinute', 'inputSecond', 'subOpacity', 'addOpacity', 'subBtnStateEffect',
      'addBtnStateEffect', 'focusText', 'hasFocusText1', 'hasFocusText2', 'hasFocusText3',
      'subBtnFocusWidh', 'addBtnFocusWidh', 'value', 'year', 'month', 'day', 'hour', 'minute',
      'second', 'subBtnEnabled', 'addBtnEnabled', 'hasInputText1', 'hasInputText2', 'hasInputText3',
      'textWidth', 'min', 'max'
    ]) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of [
      'options', 'type', 'focusEnable', 'step', 'inputValue', 'inputYear', 'inputMoon', 'inputDay',
      'inputHour', 'inputMinute', 'inputSecond', 'subOpacity', 'addOpacity', 'subBtnStateEffect',
      'addBtnStateEffect', 'focusText', 'hasFocusText1', 'hasFocusText2', 'hasFocusText3',
      'subBtnFocusWidh', 'addBtnFocusWidh', 'value', 'year', 'month', 'day', 'hour', 'minute',
      'second', 'subBtnEnabled', 'addBtnEnabled', 'hasInputText1', 'hasInputText2', 'hasInputText3',
      'textWidth', 'min', 'max'
    ]) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get options() {
    return this.__options.get();
  }

  set options(newValue) {
    this.__options.set(newValue);
  }

  get type() {
    return this.__type.get();
  }

  set type(newValue) {
    this.__type.set(newValue);
  }

  get focusEnable() {
    return this.__focusEnable.get();
  }

  set focusEnable(newValue) {
    this.__focusEnable.set(newValue);
  }

  get step() {
    return this.__step.get();
  }

  set step(newValue) {
    this.__step.set(newValue);
  }

  get inputValue() {
    return this.__inputValue.get();
  }

  set inputValue(newValue) {
    this.__inputValue.set(newValue);
  }

  get inputYear() {
    return this.__inputYear.get();
  }

  set inputYear(newValue) {
    this.__inputYear.set(newValue);
  }

  get inputMoon() {
    return this.__inputMoon.get();
  }

  set inputMoon(newValue) {
    this.__inputMoon.set(newValue);
  }

  get inputDay() {
    return this.__inputDay.get();
  }

  set inputDay(newValue) {
    this.__inputDay.set(newValue);
  }

  get inputHour() {
    return this.__inputHour.get();
  }

  set inputHour(newValue) {
    this.__inputHour.set(newValue);
  }

  get inputMinute() {
    return this.__inputMinute.get();
  }

  set inputMinute(newValue) {
    this.__inputMinute.set(newValue);
  }

  get inputSecond() {
    return this.__inputSecond.get();
  }

  set inputSecond(newValue) {
    this.__inputSecond.set(newValue);
  }

  get subOpacity() {
    return this.__subOpacity.get();
  }

  set subOpacity(newValue) {
    this.__subOpacity.set(newValue);
  }

  get addOpacity() {
    return this.__addOpacity.get();
  }

  set addOpacity(newValue) {
    this.__addOpacity.set(newValue);
  }

  get subBtnStateEffect() {
    return this.__subBtnStateEffect.get();
  }

  set subBtnStateEffect(newValue) {
    this.__subBtnStateEffect.set(newValue);
  }

  get addBtnStateEffect() {
    return this.__addBtnStateEffect.get();
  }

  set addBtnStateEffect(newValue) {
    this.__addBtnStateEffect.set(newValue);
  }

  get focusText() {
    return this.__focusText.get();
  }

  set focusText(newValue) {
    this.__focusText.set(newValue);
  }

  get hasFocusText1() {
    return this.__hasFocusText1.get();
  }

  set hasFocusText1(newValue) {
    this.__hasFocusText1.set(newValue);
  }

  get hasFocusText2() {
    return this.__hasFocusText2.get();
  }

  set hasFocusText2(newValue) {
    this.__hasFocusText2.set(newValue);
  }

  get hasFocusText3() {
    return this.__hasFocusText3.get();
  }

  set hasFocusText3(newValue) {
    this.__hasFocusText3.set(newValue);
  }

  get subBtnFocusWidh() {
    return this.__subBtnFocusWidh.get();
  }

  set subBtnFocusWidh(newValue) {
    this.__subBtnFocusWidh.set(newValue);
  }

  get addBtnFocusWidh() {
    return this.__addBtnFocusWidh.get();
  }

  set addBtnFocusWidh(newValue) {
    this.__addBtnFocusWidh.set(newValue);
  }

  get value() {
    return this.__value.get();
  }

  set value(newValue) {
    this.__value.set(newValue);
  }

  get year() {
    return this.__year.get();
  }

  set year(newValue) {
    this.__year.set(newValue);
  }

  get month() {
    return this.__month.get();
  }

  set month(newValue) {
    this.__month.set(newValue);
  }

  get day() {
    return this.__day.get();
  }

  set day(newValue) {
    this.__day.set(newValue);
  }

  get hour() {
    return this.__hour.get();
  }

  set hour(newValue) {
    this.__hour.set(newValue);
  }

  get minute() {
    return this.__minute.get();
  }

  set minute(newValue) {
    this.__minute.set(newValue);
  }

  get second() {
    return this.__second.get();
  }

  set second(newValue) {
    this.__second.set(newValue);
  }

  get subBtnEnabled() {
    return this.__subBtnEnabled.get();
  }

  set subBtnEnabled(newValue) {
    this.__subBtnEnabled.set(newValue);
  }

  get addBtnEnabled() {
    return this.__addBtnEnabled.get();
  }

  set addBtnEnabled(newValue) {
    this.__addBtnEnabled.set(newValue);
  }

  get hasInputText1() {
    return this.__hasInputText1.get();
  }

  set hasInputText1(newValue) {
    this.__hasInputText1.set(newValue);
  }

  get hasInputText2() {
    return this.__hasInputText2.get();
  }

  set hasInputText2(newValue) {
    this.__hasInputText2.set(newValue);
  }

  get hasInputText3() {
    return this.__hasInputText3.get();
  }

  set hasInputText3(newValue) {
    this.__hasInputText3.set(newValue);
  }

  get textWidth() {
    return this.__textWidth.get();
  }

  set textWidth(newValue) {
    this.__textWidth.set(newValue);
  }

  get min() {
    return this.__min.get();
  }

  set min(newValue) {
    this.__min.set(newValue);
  }

  get max() {
    return this.__max.get();
  }

  set max(newValue) {
    this.__max.set(newValue);
  }

  aboutToAppear() {
    this.onOptionsChange();
  }

  convertNumberToString(value) {
    return value >= 0 && value < CounterConstant.COUNTER_TEN_NUMBER ? '0' + value : String(value);
  }

  // Bounds, value and step from options of a number counter; a bound or
  // step that is not a whole number, or bounds the wrong way round, keep
  // the defaults.
  applyNumberSettings(options) {
    let min = wholeNumber(options.min) ?? CounterConstant.COUNTER_MIN_VALUE;
    let max = wholeNumber(options.max) ?? CounterConstant.COUNTER_MAX_VALUE;
    if (min > max) {
      min = CounterConstant.COUNTER_MIN_VALUE;
      max = CounterConstant.COUNTER_MAX_VALUE;
    }
    this.min = min;
    this.max = max;
    const step = wholeNumber(options.step);
    this.step = step !== undefined && step >= 1 ? step : CounterConstant.COUNTER_INITIAL_STEP;
    const value = wholeNumber(options.value) ?? this.min;
    this.value = Math.min(this.max, Math.max(this.min, value));
    this.inputValue = String(this.value);
    this.focusEnable = options.focusable !== false;
    if (options.textWidth !== undefined) {
      this.textWidth = Math.max(0, Number(options.textWidth) || 0);
    }
  }

  updateNumberStyleOptions() {
    this.applyNumberSettings(this.options.numberOptions ?? {});
  }

  updateInlineStyleOptions() {
    this.applyNumberSettings(this.options.inlineOptions ?? {});
  }

  updateDateStyleOptions() {
    const options = this.options.dateOptions ?? {};
    const year = wholeNumber(options.year);
    const month = wholeNumber(options.month);
    const day = wholeNumber(options.day);
    this.year = year !== undefined && year >= CounterConstant.COUNTER_MIN_YEAR && year <= CounterConstant.COUNTER_MAX_YEAR
      ? year : CounterConstant.COUNTER_MIN_YEAR;
    this.month = month !== undefined && month >= CounterConstant.COUNTER_MIN_MONTH && month <= CounterConstant.COUNTER_MAX_MONTH
      ? month : CounterConstant.COUNTER_INITIAL_MONTH;
    this.day = day !== undefined && day >= CounterConstant.COUNTER_MIN_DAY ? day : CounterConstant.COUNTER_INITIAL_DAY;
    this.updateDay();
    const step = wholeNumber(options.step);
    this.step = step !== undefined && step >= 1 ? step : CounterConstant.COUNTER_INITIAL_STEP;
    this.focusEnable = options.focusable !== false;
    this.inputYear = this.year;
    this.inputMoon = this.month;
    this.inputDay = this.day;
  }

  onOptionsChange() {
    const options = this.options && typeof this.options === 'object' ? this.options : {};
    this.type = Object.values(CounterType).includes(options.type) ? options.type : CounterType.LIST;
    if (this.type === CounterType.INLINE_DATE) {
      this.updateDateStyleOptions();
    } else if (this.type === CounterType.INLINE) {
      this.updateInlineStyleOptions();
    } else {
      this.updateNumberStyleOptions();
    }
    this.updateButtonStatus();
  }

  styleOptions() {
    const options = this.options && typeof this.options === 'object' ? this.options : {};
    if (this.type === CounterType.INLINE_DATE) {
      return options.dateOptions ?? {};
    }
    return (this.type === CounterType.INLINE ? options.inlineOptions : options.numberOptions) ?? {};
  }

  subValue() {
    if (this.subBtnEnabled) {
      this.value = Math.max(this.min, this.value - this.step);
      this.inputValue = String(this.value);
      this.updateButtonStatus();
      call(this.styleOptions().onChange, this.value);
    }
  }

  addValue() {
    if (this.addBtnEnabled) {
      this.value = Math.min(this.max, this.value + this.step);
      this.inputValue = String(this.value);
      this.updateButtonStatus();
      call(this.styleOptions().onChange, this.value);
    }
  }

  // Days in the month shown; February by the Gregorian leap-year rule.
  getDayNumber() {
    switch (this.month) {
      case CounterConstant.FEBRUARY: {
        const year = this.year;
        const leap = (year % CounterConstant.AUSPICIOUS_FOUR === 0 && year % CounterConstant.AUSPICIOUS_HUNDRED !== 0)
          || year % CounterConstant.AUSPICIOUS_FOUR_HUNDRED === 0;
        return leap ? CounterConstant.AUSPICIOUS_FEBRUARY_DAYS : CounterConstant.FEBRUARY_DAYS;
      }
      case CounterConstant.APRIL:
      case CounterConstant.JUNE:
      case CounterConstant.SEPTEMBER:
      case CounterConstant.NOVEMBER:
        return CounterConstant.SMALL_MONTH_DAYS;
      default:
        return CounterConstant.BIG_MONTH_DAYS;
    }
  }

  // A day past the month's end becomes its last day.
  updateDay() {
    const days = this.getDayNumber();
    if (this.day > days) {
      this.day = days;
    }
  }

  // Moves the focused field (the day when none has the focus) by the step:
  // the year within its bounds, month and day round their cycle.
  moveDate(direction) {
    const step = this.step * direction;
    const cycle = (value, first, count) => ((((value - first + step) % count) + count) % count) + first;
    if (this.focusText === FocusText.TEXT1) {
      this.year = Math.min(CounterConstant.COUNTER_MAX_YEAR, Math.max(CounterConstant.COUNTER_MIN_YEAR, this.year + step));
    } else if (this.focusText === FocusText.TEXT2) {
      this.month = cycle(this.month, CounterConstant.COUNTER_MIN_MONTH, CounterConstant.COUNTER_MAX_MONTH);
    } else {
      this.day = cycle(this.day, CounterConstant.COUNTER_MIN_DAY, this.getDayNumber());
    }
    this.updateDay();
    this.inputYear = this.year;
    this.inputMoon = this.month;
    this.inputDay = this.day;
    call(this.styleOptions().onDateChange, new DateData(this.year, this.month, this.day));
  }

  subDate() {
    this.moveDate(-1);
  }

  addDate() {
    this.moveDate(1);
  }

  updateButtonStatus() {
    if (this.type === CounterType.INLINE_DATE) {
      this.subBtnEnabled = true;
      this.addBtnEnabled = true;
    } else {
      this.subBtnEnabled = this.value > this.min;
      this.addBtnEnabled = this.value < this.max;
    }
    this.subOpacity = this.subBtnEnabled ? CounterResource.COUNTER_BUTTON_INITIAL_OPACITY
      : CounterResource.COUNTER_BUTTON_DISABLE_OPACITY;
    this.addOpacity = this.addBtnEnabled ? CounterResource.COUNTER_BUTTON_INITIAL_OPACITY
      : CounterResource.COUNTER_BUTTON_DISABLE_OPACITY;
    this.subBtnStateEffect = this.subBtnEnabled;
    this.addBtnStateEffect = this.addBtnEnabled;
  }

  // The inline counter's text: digits only, at most as many as the maximum
  // has; a value outside the bounds is not taken.
  getValue(text) {
    const digits = String(text ?? '').replace(/[^0-9]/g, '').slice(0, this.getMaxLength());
    this.inputValue = digits;
    if (digits === '') {
      return this.value;
    }
    const value = Number(digits);
    if (value >= this.min && value <= this.max && value !== this.value) {
      this.value = value;
      this.updateButtonStatus();
      call(this.styleOptions().onChange, this.value);
    }
    return this.value;
  }

  getYear() {
    return String(this.year).padStart(4, '0');
  }

  getMaxLength() {
    return String(Math.max(Math.abs(this.max), Math.abs(this.min))).length;
  }

  homeFocusText() {
    this.focusWithTarget(FocusText.TEXT1);
  }

  endFocusText() {
    this.focusWithTarget(FocusText.TEXT3);
  }

  focusWithTarget(target) {
    this.focusText = target;
    this.focusCurrentText(target);
  }

  focusCurrentText(text) {
    this.hasFocusText1 = text === FocusText.TEXT1;
    this.hasFocusText2 = text === FocusText.TEXT2;
    this.hasFocusText3 = text === FocusText.TEXT3;
  }

  resetFocusText() {
    this.focusText = FocusText.NONE;
    this.focusCurrentText(FocusText.NONE);
  }

  resetFocusButton() {
    this.subBtnFocusWidh = CounterResource.BUTTON_BORDER_BLUR_WIDTH;
    this.addBtnFocusWidh = CounterResource.BUTTON_BORDER_BLUR_WIDTH;
  }

  // Keys of the date counter: left and right move between the fields,
  // up and down change the focused one, Home and End jump, Esc and Tab leave.
  onDateKey(event) {
    if (!event || event.type !== KeyType.Down) {
      return;
    }
    switch (event.keyCode) {
      case CounterConstant.KEYCODE_DPAD_LEFT:
        this.focusWithTarget(Math.max(FocusText.TEXT1, this.focusText - 1));
        break;
      case CounterConstant.KEYCODE_DPAD_RIGHT:
        this.focusWithTarget(Math.min(FocusText.TEXT3, this.focusText + 1));
        break;
      case CounterConstant.KEYCODE_DPAD_UP:
        this.addDate();
        break;
      case CounterConstant.KEYCODE_DPAD_DOWN:
        this.subDate();
        break;
      case CounterConstant.KEYCODE_MOVE_HOME:
        this.homeFocusText();
        break;
      case CounterConstant.KEYCODE_MOVE_END:
        this.endFocusText();
        break;
      case CounterConstant.KEYCODE_ESC:
      case CounterConstant.KEYCODE_TAB:
        this.resetFocusText();
        break;
      default:
        break;
    }
  }

  // A round button with an icon: the list and compact kinds.
  CounterButton(icon, enabled, opacity, focusWidth, size, iconSize, radius, action, focusKey, side, parent = null) {
    const options = this.styleOptions();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Button.create({ type: ButtonType.Circle, stateEffect: enabled });
      Button.width(size);
      Button.height(size);
      Button.borderRadius(radius);
      Button.backgroundColor(CounterResource.BUTTON_NORMAL);
      Button.opacity(opacity);
      Button.enabled(enabled);
      Button.focusable(this.focusEnable);
      Button.border({ width: focusWidth, color: CounterResource.FOCUSED_OUTLINE });
      Button.onFocus(() => {
        this[focusKey] = CounterResource.BUTTON_BORDER_FOCUSED_WIDTH;
        call(options['onFocus' + side]);
      });
      Button.onBlur(() => {
        this[focusKey] = CounterResource.BUTTON_BORDER_BLUR_WIDTH;
        call(options['onBlur' + side]);
      });
      Button.onClick(() => action());
      Button.onHover((isHover) => call(options['onHover' + side], Boolean(isHover)));
    }, Button);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Image.create(icon);
      Image.width(iconSize);
      Image.height(iconSize);
      Image.fillColor(CounterResource.TEXT_PRIMARY);
    }, Image);
    Button.pop();
  }

  NumberCounter(compact, parent = null) {
    const options = this.styleOptions();
    const size = compact ? CounterResource.COUNTER_COMPACT_BUTTON_SIZE : CounterResource.COUNTER_LIST_BUTTON_SIZE;
    const iconSize = compact ? CounterResource.COUNTER_COMPACT_BUTTON_ICON_SIZE : CounterResource.COUNTER_LIST_BUTTON_ICON_SIZE;
    const radius = compact ? CounterResource.COUNTER_COMPACT_BUTTON_RADIUS : CounterResource.COUNTER_LIST_BUTTON_RADIUS;
    const distance = compact ? CounterResource.COUNTER_COMPACT_BUTTON_TEXT_DISTANCE
      : CounterResource.COUNTER_LIST_BUTTON_TEXT_DISTANCE;
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.height(compact ? CounterResource.COUNTER_COMPACT_CONTAINER_HEIGHT : CounterResource.COUNTER_LIST_HEIGHT);
      Row.borderRadius(compact ? CounterResource.COUNTER_COMPACT_CONTAINER_RADIUS : 0);
      Row.borderWidth(compact ? CounterResource.COUNTER_BORDER_WIDTH : 0);
      Row.borderColor(CounterResource.COMPONENT_NORMAL);
      Row.padding({ left: CounterResource.DEFAULT_PADDING_START, right: CounterResource.DEFAULT_PADDING_END });
    }, Row);
    this.CounterButton(CounterResource.MINUS, this.subBtnEnabled, this.subOpacity, this.subBtnFocusWidh, size, iconSize,
      radius, () => this.subValue(), 'subBtnFocusWidh', 'Decrease');
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(String(this.value));
      Text.fontSize(compact ? CounterResource.TEXT_SIZE_BODY2 : CounterResource.TEXT_SIZE_BODY1);
      Text.fontColor(CounterResource.TEXT_PRIMARY);
      Text.textAlign(TextAlign.Center);
      Text.width(this.textWidth > 0 ? this.textWidth : undefined);
      Text.margin({ left: distance, right: distance });
    }, Text);
    Text.pop();
    this.CounterButton(CounterResource.ADD, this.addBtnEnabled, this.addOpacity, this.addBtnFocusWidh, size, iconSize,
      radius, () => this.addValue(), 'addBtnFocusWidh', 'Increase');
    Row.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (options.label) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Text.create(options.label);
            Text.fontSize(CounterResource.TEXT_SIZE_BODY2);
            Text.fontColor(CounterResource.TEXT_PRIMARY);
            Text.margin({ top: compact ? CounterResource.COUNTER_COMPACT_CONTAINER_LABEL_DISTANCE : 0 });
          }, Text);
          Text.pop();
        });
      }
    }, If);
    If.pop();
  }

  // The up and down arrows of the inline kinds.
  InlineArrows(up, down, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.width(CounterResource.COUNTER_INLINE_BUTTON_WIDTH);
      Column.height(CounterResource.COUNTER_INLINE_CONTAINER_HEIGHT);
      Column.borderWidth({ left: CounterResource.COUNTER_BORDER_WIDTH });
      Column.borderColor(CounterResource.COMPONENT_NORMAL);
    }, Column);
    for (const [icon, enabled, opacity, action, focusKey] of [
      [CounterResource.ARROW_UP, this.addBtnEnabled, this.addOpacity, up, 'addBtnFocusWidh'],
      [CounterResource.ARROW_DOWN, this.subBtnEnabled, this.subOpacity, down, 'subBtnFocusWidh']]) {
      this.observeComponentCreation2((elmtId, isInitialRender) => {
        Button.create({ type: ButtonType.Normal, stateEffect: enabled });
        Button.width(CounterResource.COUNTER_INLINE_BUTTON_WIDTH);
        Button.height(CounterResource.COUNTER_INLINE_BUTTON_HEIGHT);
        Button.backgroundColor(Color.Transparent);
        Button.opacity(opacity);
        Button.enabled(enabled);
        Button.focusable(this.focusEnable);
        Button.border({ width: this[focusKey], color: CounterResource.FOCUSED_OUTLINE });
        Button.onClick(() => action());
      }, Button);
      this.observeComponentCreation2((elmtId, isInitialRender) => {
        Image.create(icon);
        Image.width(CounterResource.COUNTER_INLINE_BUTTON_ICON_WIDTH);
        Image.height(CounterResource.COUNTER_INLINE_BUTTON_ICON_HEIGHT);
        Image.fillColor(CounterResource.TEXT_PRIMARY);
      }, Image);
      Button.pop();
    }
    Column.pop();
  }

  InlineCounter(parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.height(CounterResource.COUNTER_INLINE_CONTAINER_HEIGHT);
      Row.borderWidth(CounterResource.COUNTER_BORDER_WIDTH);
      Row.borderColor(CounterResource.COMPONENT_NORMAL);
      Row.borderRadius(CounterResource.COUNTER_INLINE_RADIUS);
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      TextInput.create({ text: this.inputValue });
      TextInput.type(InputType.Number);
      TextInput.maxLength(this.getMaxLength());
      TextInput.fontSize(CounterResource.TEXT_SIZE_BODY1);
      TextInput.fontColor(CounterResource.TEXT_PRIMARY);
      TextInput.caretColor(CounterResource.COLOR_PRIMARY);
      TextInput.margin({ left: CounterResource.COUNTER_INLINE_BUTTON_TEXT_DISTANCE });
      TextInput.width(this.textWidth > 0 ? this.textWidth : undefined);
      TextInput.onChange((text) => this.getValue(text));
    }, TextInput);
    this.InlineArrows(() => this.addValue(), () => this.subValue());
    Row.pop();
  }

  DateField(text, target, parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(text);
      Text.fontSize(CounterResource.TEXT_SIZE_BODY1);
      Text.fontColor(CounterResource.TEXT_PRIMARY);
      Text.focusable(this.focusEnable);
      Text.backgroundColor(this.focusText === target ? CounterResource.COLOR_PRIMARY : Color.Transparent);
      Text.onFocus(() => this.focusWithTarget(target));
      Text.onClick(() => this.focusWithTarget(target));
      Text.onKeyEvent((event) => this.onDateKey(event));
    }, Text);
    Text.pop();
  }

  DateCounter(parent = null) {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.height(CounterResource.COUNTER_INLINE_CONTAINER_HEIGHT);
      Row.borderWidth(CounterResource.COUNTER_BORDER_WIDTH);
      Row.borderColor(CounterResource.COMPONENT_NORMAL);
      Row.borderRadius(CounterResource.COUNTER_INLINE_RADIUS);
      Row.padding({ left: CounterResource.COUNTER_INLINE_DATE_TEXT_MARGIN });
    }, Row);
    this.DateField(this.getYear(), FocusText.TEXT1);
    this.DateField('/', FocusText.NONE);
    this.DateField(this.convertNumberToString(this.month), FocusText.TEXT2);
    this.DateField('/', FocusText.NONE);
    this.DateField(this.convertNumberToString(this.day), FocusText.TEXT3);
    this.InlineArrows(() => this.addDate(), () => this.subDate());
    Row.pop();
  }

  initialRender() {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create();
      Column.alignItems(HorizontalAlign.Center);
    }, Column);
    if (this.type === CounterType.INLINE_DATE) {
      this.DateCounter();
    } else if (this.type === CounterType.INLINE) {
      this.InlineCounter();
    } else {
      this.NumberCounter(this.type === CounterType.COMPACT);
    }
    Column.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

export default {
  CounterType, CommonOptions, InlineStyleOptions, NumberStyleOptions, DateData, DateStyleOptions, CounterOptions,
  CounterComponent,
};
