/*
 * Mivo UI component module "lumoui.advanced.SegmentButton": a segmented
 * button of two to five segments, as tabs (one selected) or capsules (one
 * or several selected).
 */
const KeyCode = globalThis.requireNapi('multimodalInput.keyCode').KeyCode;
const curves = globalThis.requireNapi('mivo.curves');

const MIN_ITEM_COUNT = 2;
const MAX_ITEM_COUNT = 5;
const PRESS_DURATION = 100;
const SELECT_DURATION = 250;
const PAN_MOVE_DISTANCE = 2;
const SOURCE_MOUSE = 1;

// The default look.
const segmentButtonTheme = {
  FONT_COLOR: { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_secondary'], bundleName: '', moduleName: '' },
  TAB_SELECTED_FONT_COLOR: { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' },
  CAPSULE_SELECTED_FONT_COLOR: { id: -1, type: 10001, params: ['sys.color.mivo_id_color_foreground_contrary'], bundleName: '', moduleName: '' },
  FONT_SIZE: { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body2'], bundleName: '', moduleName: '' },
  SELECTED_FONT_SIZE: { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body2'], bundleName: '', moduleName: '' },
  BACKGROUND_COLOR: { id: -1, type: 10001, params: ['sys.color.mivo_id_color_button_normal'], bundleName: '', moduleName: '' },
  TAB_SELECTED_BACKGROUND_COLOR: { id: -1, type: 10001, params: ['sys.color.mivo_id_color_foreground_contrary'], bundleName: '', moduleName: '' },
  CAPSULE_SELECTED_BACKGROUND_COLOR: { id: -1, type: 10001, params: ['sys.color.mivo_id_color_emphasize'], bundleName: '', moduleName: '' },
  FOCUS_BORDER_COLOR: { id: -1, type: 10001, params: ['sys.color.mivo_id_color_focused_outline'], bundleName: '', moduleName: '' },
  HOVER_COlOR: { id: -1, type: 10001, params: ['sys.color.mivo_id_color_hover'], bundleName: '', moduleName: '' },
  PRESS_COLOR: { id: -1, type: 10001, params: ['sys.color.mivo_id_color_click_effect'], bundleName: '', moduleName: '' },
  BACKGROUND_BLUR_STYLE: BlurStyle.NONE,
};

class SegmentButtonItemOptions {
  constructor(options) {
    this.icon = options ? options.icon : undefined;
    this.selectedIcon = options ? options.selectedIcon : undefined;
    this.text = options ? options.text : undefined;
  }
}

// The items of a segmented button, two to five. A change that would leave
// more or fewer is refused after its warning; create and the constructor
// keep what they are given.
class SegmentButtonItemOptionsArray extends Array {
  static get [Symbol.species]() {
    return Array;
  }

  constructor(elements) {
    super();
    this.changeStartIndex = undefined;
    this.deleteCount = undefined;
    this.addLength = undefined;
    for (const element of Array.isArray(elements) ? elements : []) {
      super.push(new SegmentButtonItemOptions(element));
    }
  }

  static create(elements) {
    return new SegmentButtonItemOptionsArray(elements);
  }

  exceeds(count) {
    if (count > MAX_ITEM_COUNT) {
      console.warn('Exceeded the maximum number of elements (5).');
      return true;
    }
    return false;
  }

  isBelow(count) {
    if (count < MIN_ITEM_COUNT) {
      console.warn('Below the minimum number of elements (2).');
      return true;
    }
    return false;
  }

  record(start, deleted, added) {
    this.changeStartIndex = start;
    this.deleteCount = deleted;
    this.addLength = added;
  }

  push(...items) {
    if (this.exceeds(this.length + items.length)) {
      return this.length;
    }
    this.record(this.length, 0, items.length);
    return super.push(...items.map((item) => new SegmentButtonItemOptions(item)));
  }

  pop() {
    if (this.isBelow(this.length - 1)) {
      return undefined;
    }
    this.record(this.length - 1, 1, 0);
    return super.pop();
  }

  shift() {
    if (this.isBelow(this.length - 1)) {
      return undefined;
    }
    this.record(0, 1, 0);
    return super.shift();
  }

  unshift(...items) {
    if (this.exceeds(this.length + items.length)) {
      return this.length;
    }
    this.record(0, 0, items.length);
    return super.unshift(...items.map((item) => new SegmentButtonItemOptions(item)));
  }

  splice(start, deleteCount, ...items) {
    const length = this.length;
    const relative = Math.trunc(Number(start)) || 0;
    const from = relative < 0 ? Math.max(length + relative, 0) : Math.min(relative, length);
    const count = arguments.length < 2 ? length - from
      : Math.min(Math.max(Math.trunc(Number(deleteCount)) || 0, 0), length - from);
    const result = length - count + items.length;
    if (this.exceeds(result) || this.isBelow(result)) {
      return [];
    }
    this.record(from, count, items.length);
    return super.splice(from, count, ...items.map((item) => new SegmentButtonItemOptions(item)));
  }
}

class SegmentButtonOptions {
  constructor(options) {
    const given = options && typeof options === 'object' ? options : {};
    this.type = given.type === 'capsule' ? 'capsule' : 'tab';
    this.buttons = given.buttons instanceof SegmentButtonItemOptionsArray ? given.buttons
      : new SegmentButtonItemOptionsArray(given.buttons);
    this.multiply = this.type === 'capsule' && given.multiply === true;
    this.fontColor = given.fontColor ?? segmentButtonTheme.FONT_COLOR;
    this.selectedFontColor = given.selectedFontColor ?? (this.type === 'capsule'
      ? segmentButtonTheme.CAPSULE_SELECTED_FONT_COLOR : segmentButtonTheme.TAB_SELECTED_FONT_COLOR);
    this.fontSize = given.fontSize ?? segmentButtonTheme.FONT_SIZE;
    this.selectedFontSize = given.selectedFontSize ?? segmentButtonTheme.SELECTED_FONT_SIZE;
    this.fontWeight = given.fontWeight ?? FontWeight.Regular;
    this.selectedFontWeight = given.selectedFontWeight ?? FontWeight.Medium;
    this.backgroundColor = given.backgroundColor ?? segmentButtonTheme.BACKGROUND_COLOR;
    this.selectedBackgroundColor = given.selectedBackgroundColor ?? (this.type === 'capsule'
      ? segmentButtonTheme.CAPSULE_SELECTED_BACKGROUND_COLOR : segmentButtonTheme.TAB_SELECTED_BACKGROUND_COLOR);
    this.imageSize = given.imageSize ?? { width: 24, height: 24 };
    this.buttonPadding = given.buttonPadding;
    this.textPadding = given.textPadding;
    this.backgroundBlurStyle = given.backgroundBlurStyle ?? segmentButtonTheme.BACKGROUND_BLUR_STYLE;
    this.showText = this.buttons.some((item) => item.text !== undefined);
    this.showIcon = this.buttons.some((item) => item.icon !== undefined || item.selectedIcon !== undefined);
    this.iconTextRadius = given.iconTextRadius ?? 12;
    this.iconTextBackgroundRadius = given.iconTextBackgroundRadius ?? 14;
    this.componentPadding = given.componentPadding ?? 2;
  }

  static tab(options) {
    return new SegmentButtonOptions({ ...options, type: 'tab', multiply: false });
  }

  static capsule(options) {
    return new SegmentButtonOptions({ ...options, type: 'capsule' });
  }
}

// The look of one item (observed by the framework).
class ItemProperty {
  constructor() {
    this.fontColor = segmentButtonTheme.FONT_COLOR;
    this.fontSize = segmentButtonTheme.FONT_SIZE;
    this.fontWeight = FontWeight.Regular;
    this.isSelected = false;
  }
}

// The hover colour of one item (observed by the framework).
class HoverColorProperty {
  constructor() {
    this.hoverColor = Color.Transparent;
  }
}

class SegmentButton extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__options = new SynchedPropertyNesedObjectPU(params.options, this, 'options');
    this.__selectedIndexes = new SynchedPropertyObjectTwoWayPU(params.selectedIndexes, this, 'selectedIndexes');
    this.__componentSize = new ObservedPropertyObjectPU({ width: 0, height: 0 }, this, 'componentSize');
    this.__focusIndex = new ObservedPropertySimplePU(-1, this, 'focusIndex');
    this.__selectedItemPosition = new ObservedPropertyObjectPU({ x: 0, y: 0, width: 0, height: 0 }, this, 'selectedItemPosition');
    this.__buttonBorderRadius = new ObservedPropertyObjectPU([], this, 'buttonBorderRadius');
    this.addProvidedVar('buttonBorderRadius', this.__buttonBorderRadius);
    this.__buttonItemsSize = new ObservedPropertyObjectPU([], this, 'buttonItemsSize');
    this.addProvidedVar('buttonItemsSize', this.__buttonItemsSize);
    this.__buttonItemsPosition = new ObservedPropertyObjectPU([], this, 'buttonItemsPosition');
    this.addProvidedVar('buttonItemsPosition', this.__buttonItemsPosition);
    this.__buttonItemsSelected = new ObservedPropertyObjectPU([], this, 'buttonItemsSelected');
    this.addProvidedVar('buttonItemsSelected', this.__buttonItemsSelected);
    this.__buttonItemProperty = new ObservedPropertyObjectPU([], this, 'buttonItemProperty');
    this.addProvidedVar('buttonItemProperty', this.__buttonItemProperty);
    this.__zoomScaleArray = new ObservedPropertyObjectPU([], this, 'zoomScaleArray');
    this.addProvidedVar('zoomScaleArray', this.__zoomScaleArray);
    this.isPressed = false;
    this.isMouseScroll = false;
    this.panGestureStartPoint = { x: 0, y: 0 };
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    this.__options.set(params.options);
    if (params.componentSize !== undefined) {
      this.componentSize = params.componentSize;
    }
    if (params.focusIndex !== undefined) {
      this.focusIndex = params.focusIndex;
    }
    if (params.selectedItemPosition !== undefined) {
      this.selectedItemPosition = params.selectedItemPosition;
    }
    if (params.buttonBorderRadius !== undefined) {
      this.buttonBorderRadius = params.buttonBorderRadius;
    }
    if (params.buttonItemsSize !== undefined) {
      this.buttonItemsSize = params.buttonItemsSize;
    }
    if (params.buttonItemsPosition !== undefined) {
      this.buttonItemsPosition = params.buttonItemsPosition;
    }
    if (params.buttonItemsSelected !== undefined) {
      this.buttonItemsSelected = params.buttonItemsSelected;
    }
    if (params.buttonItemProperty !== undefined) {
      this.buttonItemProperty = params.buttonItemProperty;
    }
    if (params.zoomScaleArray !== undefined) {
      this.zoomScaleArray = params.zoomScaleArray;
    }
    if (params.isPressed !== undefined) {
      this.isPressed = params.isPressed;
    }
    if (params.isMouseScroll !== undefined) {
      this.isMouseScroll = params.isMouseScroll;
    }
    if (params.panGestureStartPoint !== undefined) {
      this.panGestureStartPoint = params.panGestureStartPoint;
    }
  }

  updateStateVars(params) {
    this.__options.set(params.options);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of [
      'options', 'selectedIndexes', 'componentSize', 'focusIndex', 'selectedItemPosition',
      'buttonBorderRadius', 'buttonItemsSize', 'buttonItemsPosition', 'buttonItemsSelected',
      'buttonItemProperty', 'zoomScaleArray'
    ]) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of [
      'options', 'selectedIndexes', 'componentSize', 'focusIndex', 'selectedItemPosition',
      'buttonBorderRadius', 'buttonItemsSize', 'buttonItemsPosition', 'buttonItemsSelected',
      'buttonItemProperty', 'zoomScaleArray'
    ]) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get options() {
    return this.__options.get();
  }

  get selectedIndexes() {
    return this.__selectedIndexes.get();
  }

  set selectedIndexes(newValue) {
    this.__selectedIndexes.set(newValue);
  }

  get componentSize() {
    return this.__componentSize.get();
  }

  set componentSize(newValue) {
    this.__componentSize.set(newValue);
  }

  get focusIndex() {
    return this.__focusIndex.get();
  }

  set focusIndex(newValue) {
    this.__focusIndex.set(newValue);
  }

  get selectedItemPosition() {
    return this.__selectedItemPosition.get();
  }

  set selectedItemPosition(newValue) {
    this.__selectedItemPosition.set(newValue);
  }

  get buttonBorderRadius() {
    return this.__buttonBorderRadius.get();
  }

  set buttonBorderRadius(newValue) {
    this.__buttonBorderRadius.set(newValue);
  }

  get buttonItemsSize() {
    return this.__buttonItemsSize.get();
  }

  set buttonItemsSize(newValue) {
    this.__buttonItemsSize.set(newValue);
  }

  get buttonItemsPosition() {
    return this.__buttonItemsPosition.get();
  }

  set buttonItemsPosition(newValue) {
    this.__buttonItemsPosition.set(newValue);
  }

  get buttonItemsSelected() {
    return this.__buttonItemsSelected.get();
  }

  set buttonItemsSelected(newValue) {
    this.__buttonItemsSelected.set(newValue);
  }

  get buttonItemProperty() {
    return this.__buttonItemProperty.get();
  }

  set buttonItemProperty(newValue) {
    this.__buttonItemProperty.set(newValue);
  }

  get zoomScaleArray() {
    return this.__zoomScaleArray.get();
  }

  set zoomScaleArray(newValue) {
    this.__zoomScaleArray.set(newValue);
  }

  // The item options, or none.
  items() {
    const buttons = this.options && this.options.buttons;
    return Array.isArray(buttons) ? Array.from(buttons) : [];
  }

  isMultiple() {
    return Boolean(this.options) && this.options.type === 'capsule' && this.options.multiply === true;
  }

  aboutToAppear() {
    this.onOptionsChange();
  }

  // Sizes and properties follow the number of items; the selection stays
  // within them.
  onOptionsChange() {
    const count = Math.min(this.items().length, MAX_ITEM_COUNT);
    const resize = (array, make) => Array.from({ length: count }, (_, i) => (array && array[i] !== undefined ? array[i] : make(i)));
    this.buttonItemsSize = resize(this.buttonItemsSize, () => ({ width: 0, height: 0 }));
    this.buttonItemsPosition = resize(this.buttonItemsPosition, () => ({ x: 0, y: 0 }));
    this.buttonItemProperty = resize(this.buttonItemProperty, () => new ItemProperty());
    this.zoomScaleArray = resize(this.zoomScaleArray, () => 1.0);
    this.buttonBorderRadius = resize(this.buttonBorderRadius, () => ({ topLeft: 0, topRight: 0, bottomLeft: 0, bottomRight: 0 }));
    this.buttonItemsSelected = resize(this.buttonItemsSelected, () => false);
    if (this.focusIndex >= count) {
      this.focusIndex = count - 1;
    }
    this.updateSelectedIndexes();
    this.setItemsSelected();
    this.onItemsPositionChange();
  }

  // Whole numbers within the items, in order, each once; one at most for a
  // single selection, the first item when a single selection has none.
  updateSelectedIndexes() {
    const count = this.buttonItemsSelected.length;
    const given = Array.isArray(this.selectedIndexes) ? this.selectedIndexes : [];
    let selected = [...new Set(given.filter((index) => Number.isInteger(index) && index >= 0 && index < count))];
    if (!this.isMultiple()) {
      selected = selected.length > 0 ? [selected[0]] : count > 0 ? [0] : [];
    }
    selected.sort((a, b) => a - b);
    const same = selected.length === given.length && selected.every((index, i) => index === given[i]);
    if (!same) {
      this.selectedIndexes = selected;
    }
  }

  setItemsSelected() {
    const selected = Array.isArray(this.selectedIndexes) ? this.selectedIndexes : [];
    const options = this.options ?? {};
    const capsule = options.type === 'capsule';
    this.buttonItemsSelected = this.buttonItemsSelected.map((_, index) => selected.includes(index));
    this.buttonItemProperty.forEach((property, index) => {
      property.isSelected = this.buttonItemsSelected[index];
      property.fontColor = property.isSelected
        ? options.selectedFontColor ?? (capsule ? segmentButtonTheme.CAPSULE_SELECTED_FONT_COLOR
          : segmentButtonTheme.TAB_SELECTED_FONT_COLOR)
        : options.fontColor ?? segmentButtonTheme.FONT_COLOR;
      property.fontSize = property.isSelected ? options.selectedFontSize ?? segmentButtonTheme.SELECTED_FONT_SIZE
        : options.fontSize ?? segmentButtonTheme.FONT_SIZE;
      property.fontWeight = property.isSelected ? options.selectedFontWeight ?? FontWeight.Medium
        : options.fontWeight ?? FontWeight.Regular;
    });
  }

  // The selected background sits over the first selected item.
  onItemsPositionChange() {
    const first = Array.isArray(this.selectedIndexes) && this.selectedIndexes.length > 0 ? this.selectedIndexes[0] : -1;
    const position = this.buttonItemsPosition[first];
    const size = this.buttonItemsSize[first];
    this.selectedItemPosition = position && size ? { ...position, ...size } : { x: 0, y: 0, width: 0, height: 0 };
  }

  onSelectedChange() {
    this.updateSelectedIndexes();
    this.setItemsSelected();
    this.updateAnimatedProperty(this.getSelectedChangeCurve());
  }

  // A single selection slides with a spring; a multiple one switches at once.
  getSelectedChangeCurve() {
    return this.isMultiple() ? null : curves.springMotion(0.347, 0.99);
  }

  updateAnimatedProperty(curve) {
    const change = () => {
      this.onItemsPositionChange();
      this.zoomScaleArray = this.zoomScaleArray.map((_, index) => (index === this.focusIndex && this.isPressed ? 0.95 : 1.0));
    };
    if (curve === null) {
      change();
    } else {
      animateTo({ curve, duration: SELECT_DURATION }, change);
    }
  }

  select(index) {
    const count = this.buttonItemsSelected.length;
    if (!Number.isInteger(index) || index < 0 || index >= count) {
      return;
    }
    const selected = Array.isArray(this.selectedIndexes) ? this.selectedIndexes : [];
    if (this.isMultiple()) {
      this.selectedIndexes = selected.includes(index) ? selected.filter((i) => i !== index)
        : [...selected, index].sort((a, b) => a - b);
    } else {
      this.selectedIndexes = [index];
    }
    this.onSelectedChange();
  }

  // Which item a point of the component lies over, or -1.
  indexAt(x) {
    return this.buttonItemsPosition.findIndex((position, index) => {
      const width = this.buttonItemsSize[index] ? this.buttonItemsSize[index].width : 0;
      return x >= position.x && x < position.x + width;
    });
  }

  isMouseWheelScroll(event) {
    return Boolean(event) && event.source === SOURCE_MOUSE && !this.isMovedFromPanGestureStartPoint(event.offsetX, event.offsetY);
  }

  isMovedFromPanGestureStartPoint(x, y) {
    return Math.hypot(Number(x) - this.panGestureStartPoint.x, Number(y) - this.panGestureStartPoint.y) > PAN_MOVE_DISTANCE;
  }

  onKey(event) {
    if (!event || event.type !== KeyType.Down) {
      return;
    }
    const count = this.buttonItemsSelected.length;
    switch (event.keyCode) {
      case KeyCode.KEYCODE_DPAD_LEFT:
      case KeyCode.KEYCODE_DPAD_UP:
        this.focusIndex = Math.max(0, this.focusIndex - 1);
        break;
      case KeyCode.KEYCODE_DPAD_RIGHT:
      case KeyCode.KEYCODE_DPAD_DOWN:
        this.focusIndex = Math.min(count - 1, this.focusIndex + 1);
        break;
      case KeyCode.KEYCODE_ENTER:
      case KeyCode.KEYCODE_NUMPAD_ENTER:
      case KeyCode.KEYCODE_SPACE:
        this.select(this.focusIndex);
        break;
      default:
        break;
    }
  }

  initialRender() {
    const options = this.options ?? {};
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Stack.create();
      Stack.direction('ltr');
      Stack.padding(options.componentPadding ?? 2);
      Stack.borderRadius(this.buttonBorderRadius[0] ? this.buttonBorderRadius[0].topLeft : 0);
      Stack.backgroundBlurStyle(options.backgroundBlurStyle ?? segmentButtonTheme.BACKGROUND_BLUR_STYLE);
      Stack.onAreaChange((oldArea, newArea) => {
        this.componentSize = { width: Number(newArea.width) || 0, height: Number(newArea.height) || 0 };
      });
      Stack.focusable(true);
      Stack.onFocus(() => {
        this.focusIndex = Math.max(0, this.focusIndex);
      });
      Stack.onKeyEvent((event) => this.onKey(event));
      Stack.onTouch((event) => {
        this.isPressed = Boolean(event) && event.type === TouchType.Down;
      });
      Stack.onMouse((event) => {
        this.isMouseScroll = this.isMouseWheelScroll(event);
      });
      Stack.gesture(this.panGesture());
    }, Stack);
    ViewPU.create(new MultiSelectBackground(this, { optionsArray: options.buttons, options }, undefined, -1));
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (this.isMultiple()) {
        this.ifElseBranchUpdateFunction(0, () => {
          ViewPU.create(new MultiSelectItemArray(this, { optionsArray: options.buttons, options, selectedIndexes: this.__selectedIndexes }, undefined, -1));
        });
      } else {
        this.ifElseBranchUpdateFunction(1, () => {
          ViewPU.create(new SelectItem(this, {
            optionsArray: options.buttons, options, selectedIndexes: this.__selectedIndexes,
            selectedItemPosition: this.selectedItemPosition,
          }, undefined, -1));
        });
      }
    }, If);
    If.pop();
    ViewPU.create(new SegmentButtonItemArrayComponent(this, {
      optionsArray: options.buttons, options, selectedIndexes: this.__selectedIndexes,
      onItemClick: (index) => this.select(index),
    }, undefined, -1));
    Stack.pop();
  }

  // Dragging a single selection moves it to the item under the finger.
  panGesture() {
    return {
      type: 'pan',
      direction: PanDirection.Horizontal,
      onActionStart: (event) => {
        this.panGestureStartPoint = { x: Number(event && event.fingerList && event.fingerList[0]
          ? event.fingerList[0].localX : 0), y: 0 };
      },
      onActionUpdate: (event) => {
        if (this.isMultiple() || !event || !event.fingerList || !event.fingerList[0]) {
          return;
        }
        const x = Number(event.fingerList[0].localX);
        if (this.isMovedFromPanGestureStartPoint(x, 0)) {
          const index = this.indexAt(x);
          if (index >= 0 && !(this.selectedIndexes || []).includes(index)) {
            this.select(index);
          }
        }
      },
      onActionEnd: () => {
        this.panGestureStartPoint = { x: 0, y: 0 };
      },
    };
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class SegmentButtonItemArrayComponent extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__optionsArray = new SynchedPropertyNesedObjectPU(params.optionsArray, this, 'optionsArray');
    this.__options = new SynchedPropertyNesedObjectPU(params.options, this, 'options');
    this.__selectedIndexes = new SynchedPropertyObjectTwoWayPU(params.selectedIndexes, this, 'selectedIndexes');
    this.onItemClick = undefined;
    this.__pressArray = new ObservedPropertyObjectPU([], this, 'pressArray');
    this.__hoverColorArray = new ObservedPropertyObjectPU([], this, 'hoverColorArray');
    this.__buttonBorderRadius = this.initializeConsume('buttonBorderRadius', 'buttonBorderRadius');
    this.__buttonItemsSize = this.initializeConsume('buttonItemsSize', 'buttonItemsSize');
    this.__buttonItemsPosition = this.initializeConsume('buttonItemsPosition', 'buttonItemsPosition');
    this.__buttonItemsSelected = this.initializeConsume('buttonItemsSelected', 'buttonItemsSelected');
    this.__buttonItemProperty = this.initializeConsume('buttonItemProperty', 'buttonItemProperty');
    this.__zoomScaleArray = this.initializeConsume('zoomScaleArray', 'zoomScaleArray');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    this.__optionsArray.set(params.optionsArray);
    this.__options.set(params.options);
    if (params.onItemClick !== undefined) {
      this.onItemClick = params.onItemClick;
    }
    if (params.pressArray !== undefined) {
      this.pressArray = params.pressArray;
    }
    if (params.hoverColorArray !== undefined) {
      this.hoverColorArray = params.hoverColorArray;
    }
  }

  updateStateVars(params) {
    this.__optionsArray.set(params.optionsArray);
    this.__options.set(params.options);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of [
      'optionsArray', 'options', 'selectedIndexes', 'pressArray', 'hoverColorArray',
      'buttonBorderRadius', 'buttonItemsSize', 'buttonItemsPosition', 'buttonItemsSelected',
      'buttonItemProperty', 'zoomScaleArray'
    ]) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of [
      'optionsArray', 'options', 'selectedIndexes', 'pressArray', 'hoverColorArray',
      'buttonBorderRadius', 'buttonItemsSize', 'buttonItemsPosition', 'buttonItemsSelected',
      'buttonItemProperty', 'zoomScaleArray'
    ]) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get optionsArray() {
    return this.__optionsArray.get();
  }

  get options() {
    return this.__options.get();
  }

  get selectedIndexes() {
    return this.__selectedIndexes.get();
  }

  set selectedIndexes(newValue) {
    this.__selectedIndexes.set(newValue);
  }

  get pressArray() {
    return this.__pressArray.get();
  }

  set pressArray(newValue) {
    this.__pressArray.set(newValue);
  }

  get hoverColorArray() {
    return this.__hoverColorArray.get();
  }

  set hoverColorArray(newValue) {
    this.__hoverColorArray.set(newValue);
  }

  get buttonBorderRadius() {
    return this.__buttonBorderRadius.get();
  }

  set buttonBorderRadius(newValue) {
    this.__buttonBorderRadius.set(newValue);
  }

  get buttonItemsSize() {
    return this.__buttonItemsSize.get();
  }

  set buttonItemsSize(newValue) {
    this.__buttonItemsSize.set(newValue);
  }

  get buttonItemsPosition() {
    return this.__buttonItemsPosition.get();
  }

  set buttonItemsPosition(newValue) {
    this.__buttonItemsPosition.set(newValue);
  }

  get buttonItemsSelected() {
    return this.__buttonItemsSelected.get();
  }

  set buttonItemsSelected(newValue) {
    this.__buttonItemsSelected.set(newValue);
  }

  get buttonItemProperty() {
    return this.__buttonItemProperty.get();
  }

  set buttonItemProperty(newValue) {
    this.__buttonItemProperty.set(newValue);
  }

  get zoomScaleArray() {
    return this.__zoomScaleArray.get();
  }

  set zoomScaleArray(newValue) {
    this.__zoomScaleArray.set(newValue);
  }

  count() {
    return Array.isArray(this.optionsArray) ? Math.min(this.optionsArray.length, MAX_ITEM_COUNT) : 0;
  }

  aboutToAppear() {
    this.pressArray = Array.from({ length: this.count() }, () => false);
    this.hoverColorArray = Array.from({ length: this.count() }, () => new HoverColorProperty());
  }

  // Pressing shrinks the item quickly; hovering tints it more slowly.
  onPress(index, pressed) {
    animateTo({ curve: curves.interpolatingSpring(10, 1, 410, 38), duration: PRESS_DURATION }, () => {
      this.pressArray[index] = pressed;
      this.zoomScaleArray[index] = pressed ? 0.95 : 1.0;
    });
  }

  onHover(index, isHover) {
    animateTo({ duration: SELECT_DURATION, curve: Curve.Friction }, () => {
      if (this.hoverColorArray[index]) {
        this.hoverColorArray[index].hoverColor = isHover ? segmentButtonTheme.HOVER_COlOR : Color.Transparent;
      }
    });
  }

  initialRender() {
    const count = this.count();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create({ space: 1 });
      Row.padding(this.options ? this.options.componentPadding : 2);
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, Array.from(this.optionsArray ?? []).slice(0, count), (item, index) => {
        this.observeComponentCreation2((elmtId, isInitialRender) => {
          Stack.create();
          Stack.layoutWeight(1);
          Stack.borderRadius(this.buttonBorderRadius[index]);
          Stack.scale({ x: this.zoomScaleArray[index] ?? 1, y: this.zoomScaleArray[index] ?? 1 });
          Stack.onTouch((event) => {
            if (event && event.type === TouchType.Down) {
              this.onPress(index, true);
            } else if (event && (event.type === TouchType.Up || event.type === TouchType.Cancel)) {
              this.onPress(index, false);
            }
          });
          Stack.onHover((isHover) => this.onHover(index, isHover));
          Stack.onClick(() => {
            if (typeof this.onItemClick === 'function') {
              this.onItemClick(index);
            }
          });
          Stack.onAreaChange((oldArea, newArea) => {
            this.buttonItemsSize[index] = { width: Number(newArea.width) || 0, height: Number(newArea.height) || 0 };
            this.buttonItemsPosition[index] = { x: Number(newArea.position && newArea.position.x) || 0, y: 0 };
          });
        }, Stack);
        ViewPU.create(new PressAndHoverEffect(this, {
          pressIndex: index, colorProperty: this.hoverColorArray[index], press: this.pressArray[index],
        }, undefined, -1));
        ViewPU.create(new SegmentButtonItem(this, {
          itemOptions: item, options: this.options, property: this.buttonItemProperty[index], index,
        }, undefined, -1));
        Stack.pop();
      });
    }, ForEach);
    ForEach.pop();
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class SegmentButtonItem extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__itemOptions = new SynchedPropertyNesedObjectPU(params.itemOptions, this, 'itemOptions');
    this.__options = new SynchedPropertyNesedObjectPU(params.options, this, 'options');
    this.__property = new SynchedPropertyNesedObjectPU(params.property, this, 'property');
    this.index = 0;
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    this.__itemOptions.set(params.itemOptions);
    this.__options.set(params.options);
    this.__property.set(params.property);
    if (params.index !== undefined) {
      this.index = params.index;
    }
  }

  updateStateVars(params) {
    this.__itemOptions.set(params.itemOptions);
    this.__options.set(params.options);
    this.__property.set(params.property);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of ['itemOptions', 'options', 'property']) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of ['itemOptions', 'options', 'property']) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get itemOptions() {
    return this.__itemOptions.get();
  }

  get options() {
    return this.__options.get();
  }

  get property() {
    return this.__property.get();
  }

  initialRender() {
    const item = this.itemOptions ?? {};
    const property = this.property ?? new ItemProperty();
    const icon = property.isSelected && item.selectedIcon !== undefined ? item.selectedIcon : item.icon;
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Column.create({ space: 2 });
      Column.justifyContent(FlexAlign.Center);
      Column.padding(this.options && this.options.buttonPadding !== undefined ? this.options.buttonPadding
        : { top: 4, bottom: 4, left: 8, right: 8 });
      Column.constraintSize({ minHeight: 28 });
    }, Column);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (this.options && this.options.showIcon && icon !== undefined) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Image.create(icon);
            Image.size(this.options.imageSize);
            Image.focusable(false);
            Image.objectFit(ImageFit.Contain);
          }, Image);
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (item.text !== undefined) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            Text.create(item.text);
            Text.fontColor(property.fontColor);
            Text.fontWeight(property.fontWeight);
            Text.fontSize(property.fontSize);
            Text.maxLines(1);
            Text.textOverflow({ overflow: TextOverflow.Ellipsis });
            Text.padding(this.options ? this.options.textPadding : undefined);
          }, Text);
          Text.pop();
        });
      }
    }, If);
    If.pop();
    Column.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class PressAndHoverEffect extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.pressIndex = 0;
    this.__colorProperty = new SynchedPropertyNesedObjectPU(params.colorProperty, this, 'colorProperty');
    this.__press = new SynchedPropertySimpleOneWayPU(params.press, this, 'press');
    this.__buttonItemsSize = this.initializeConsume('buttonItemsSize', 'buttonItemsSize');
    this.__buttonBorderRadius = this.initializeConsume('buttonBorderRadius', 'buttonBorderRadius');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.pressIndex !== undefined) {
      this.pressIndex = params.pressIndex;
    }
    this.__colorProperty.set(params.colorProperty);
    if (params.press === undefined) {
      this.__press.set(false);
    }
  }

  updateStateVars(params) {
    this.__colorProperty.set(params.colorProperty);
    this.__press.reset(params.press);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of ['colorProperty', 'press', 'buttonItemsSize', 'buttonBorderRadius']) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of ['colorProperty', 'press', 'buttonItemsSize', 'buttonBorderRadius']) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get colorProperty() {
    return this.__colorProperty.get();
  }

  get press() {
    return this.__press.get();
  }

  set press(newValue) {
    this.__press.set(newValue);
  }

  get buttonItemsSize() {
    return this.__buttonItemsSize.get();
  }

  set buttonItemsSize(newValue) {
    this.__buttonItemsSize.set(newValue);
  }

  get buttonBorderRadius() {
    return this.__buttonBorderRadius.get();
  }

  set buttonBorderRadius(newValue) {
    this.__buttonBorderRadius.set(newValue);
  }

  initialRender() {
    const size = this.buttonItemsSize[this.pressIndex] ?? { width: 0, height: 0 };
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Stack.create();
      Stack.width(size.width);
      Stack.height(size.height);
      Stack.backgroundColor(this.press ? segmentButtonTheme.PRESS_COLOR
        : this.colorProperty ? this.colorProperty.hoverColor : Color.Transparent);
      Stack.borderRadius(this.buttonBorderRadius[this.pressIndex]);
    }, Stack);
    Stack.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class MultiSelectBackground extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__optionsArray = new SynchedPropertyNesedObjectPU(params.optionsArray, this, 'optionsArray');
    this.__options = new SynchedPropertyNesedObjectPU(params.options, this, 'options');
    this.__buttonBorderRadius = this.initializeConsume('buttonBorderRadius', 'buttonBorderRadius');
    this.__buttonItemsSize = this.initializeConsume('buttonItemsSize', 'buttonItemsSize');
    this.__buttonItemsPosition = this.initializeConsume('buttonItemsPosition', 'buttonItemsPosition');
    this.__buttonItemsSelected = this.initializeConsume('buttonItemsSelected', 'buttonItemsSelected');
    this.__buttonItemProperty = this.initializeConsume('buttonItemProperty', 'buttonItemProperty');
    this.__zoomScaleArray = this.initializeConsume('zoomScaleArray', 'zoomScaleArray');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    this.__optionsArray.set(params.optionsArray);
    this.__options.set(params.options);
  }

  updateStateVars(params) {
    this.__optionsArray.set(params.optionsArray);
    this.__options.set(params.options);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of [
      'optionsArray', 'options', 'buttonBorderRadius', 'buttonItemsSize', 'buttonItemsPosition',
      'buttonItemsSelected', 'buttonItemProperty', 'zoomScaleArray'
    ]) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of [
      'optionsArray', 'options', 'buttonBorderRadius', 'buttonItemsSize', 'buttonItemsPosition',
      'buttonItemsSelected', 'buttonItemProperty', 'zoomScaleArray'
    ]) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get optionsArray() {
    return this.__optionsArray.get();
  }

  get options() {
    return this.__options.get();
  }

  get buttonBorderRadius() {
    return this.__buttonBorderRadius.get();
  }

  set buttonBorderRadius(newValue) {
    this.__buttonBorderRadius.set(newValue);
  }

  get buttonItemsSize() {
    return this.__buttonItemsSize.get();
  }

  set buttonItemsSize(newValue) {
    this.__buttonItemsSize.set(newValue);
  }

  get buttonItemsPosition() {
    return this.__buttonItemsPosition.get();
  }

  set buttonItemsPosition(newValue) {
    this.__buttonItemsPosition.set(newValue);
  }

  get buttonItemsSelected() {
    return this.__buttonItemsSelected.get();
  }

  set buttonItemsSelected(newValue) {
    this.__buttonItemsSelected.set(newValue);
  }

  get buttonItemProperty() {
    return this.__buttonItemProperty.get();
  }

  set buttonItemProperty(newValue) {
    this.__buttonItemProperty.set(newValue);
  }

  get zoomScaleArray() {
    return this.__zoomScaleArray.get();
  }

  set zoomScaleArray(newValue) {
    this.__zoomScaleArray.set(newValue);
  }

  count() {
    return Array.isArray(this.optionsArray) ? Math.min(this.optionsArray.length, MAX_ITEM_COUNT) : 0;
  }

  initialRender() {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create({ space: 1 });
      Row.padding(this.options ? this.options.componentPadding : 2);
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, Array.from({ length: this.count() }, (_, i) => i), (index) => {
        this.observeComponentCreation2((elmtId, isInitialRender) => {
          Stack.create();
          Stack.width(this.buttonItemsSize[index] ? this.buttonItemsSize[index].width : 0);
          Stack.height(this.buttonItemsSize[index] ? this.buttonItemsSize[index].height : 0);
          Stack.backgroundColor(this.options ? this.options.backgroundColor : segmentButtonTheme.BACKGROUND_COLOR);
          Stack.borderRadius(this.buttonBorderRadius[index]);
        }, Stack);
        Stack.pop();
      });
    }, ForEach);
    ForEach.pop();
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class MultiSelectItemArray extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__optionsArray = new SynchedPropertyNesedObjectPU(params.optionsArray, this, 'optionsArray');
    this.__options = new SynchedPropertyNesedObjectPU(params.options, this, 'options');
    this.__selectedIndexes = new SynchedPropertyObjectTwoWayPU(params.selectedIndexes, this, 'selectedIndexes');
    this.__multiColor = new ObservedPropertyObjectPU([], this, 'multiColor');
    this.__buttonBorderRadius = this.initializeConsume('buttonBorderRadius', 'buttonBorderRadius');
    this.__buttonItemsSize = this.initializeConsume('buttonItemsSize', 'buttonItemsSize');
    this.__buttonItemsPosition = this.initializeConsume('buttonItemsPosition', 'buttonItemsPosition');
    this.__buttonItemsSelected = this.initializeConsume('buttonItemsSelected', 'buttonItemsSelected');
    this.__buttonItemProperty = this.initializeConsume('buttonItemProperty', 'buttonItemProperty');
    this.__zoomScaleArray = this.initializeConsume('zoomScaleArray', 'zoomScaleArray');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    this.__optionsArray.set(params.optionsArray);
    this.__options.set(params.options);
    if (params.multiColor !== undefined) {
      this.multiColor = params.multiColor;
    }
  }

  updateStateVars(params) {
    this.__optionsArray.set(params.optionsArray);
    this.__options.set(params.options);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of [
      'optionsArray', 'options', 'selectedIndexes', 'multiColor', 'buttonBorderRadius',
      'buttonItemsSize', 'buttonItemsPosition', 'buttonItemsSelected', 'buttonItemProperty',
      'zoomScaleArray'
    ]) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of [
      'optionsArray', 'options', 'selectedIndexes', 'multiColor', 'buttonBorderRadius',
      'buttonItemsSize', 'buttonItemsPosition', 'buttonItemsSelected', 'buttonItemProperty',
      'zoomScaleArray'
    ]) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get optionsArray() {
    return this.__optionsArray.get();
  }

  get options() {
    return this.__options.get();
  }

  get selectedIndexes() {
    return this.__selectedIndexes.get();
  }

  set selectedIndexes(newValue) {
    this.__selectedIndexes.set(newValue);
  }

  get multiColor() {
    return this.__multiColor.get();
  }

  set multiColor(newValue) {
    this.__multiColor.set(newValue);
  }

  get buttonBorderRadius() {
    return this.__buttonBorderRadius.get();
  }

  set buttonBorderRadius(newValue) {
    this.__buttonBorderRadius.set(newValue);
  }

  get buttonItemsSize() {
    return this.__buttonItemsSize.get();
  }

  set buttonItemsSize(newValue) {
    this.__buttonItemsSize.set(newValue);
  }

  get buttonItemsPosition() {
    return this.__buttonItemsPosition.get();
  }

  set buttonItemsPosition(newValue) {
    this.__buttonItemsPosition.set(newValue);
  }

  get buttonItemsSelected() {
    return this.__buttonItemsSelected.get();
  }

  set buttonItemsSelected(newValue) {
    this.__buttonItemsSelected.set(newValue);
  }

  get buttonItemProperty() {
    return this.__buttonItemProperty.get();
  }

  set buttonItemProperty(newValue) {
    this.__buttonItemProperty.set(newValue);
  }

  get zoomScaleArray() {
    return this.__zoomScaleArray.get();
  }

  set zoomScaleArray(newValue) {
    this.__zoomScaleArray.set(newValue);
  }

  count() {
    return Array.isArray(this.optionsArray) ? Math.min(this.optionsArray.length, MAX_ITEM_COUNT) : 0;
  }

  aboutToAppear() {
    this.multiColor = Array.from({ length: this.count() }, () => Color.Transparent);
  }

  initialRender() {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create({ space: 1 });
      Row.padding(this.options ? this.options.componentPadding : 2);
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, Array.from({ length: this.count() }, (_, i) => i), (index) => {
        this.observeComponentCreation2((elmtId, isInitialRender) => {
          Stack.create();
          Stack.width(this.buttonItemsSize[index] ? this.buttonItemsSize[index].width : 0);
          Stack.height(this.buttonItemsSize[index] ? this.buttonItemsSize[index].height : 0);
          Stack.scale({ x: this.zoomScaleArray[index] ?? 1, y: this.zoomScaleArray[index] ?? 1 });
          Stack.backgroundColor(this.buttonItemsSelected[index] && this.options ? this.options.selectedBackgroundColor
            : Color.Transparent);
          Stack.borderRadius(this.buttonBorderRadius[index]);
        }, Stack);
        Stack.pop();
      });
    }, ForEach);
    ForEach.pop();
    Row.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class SelectItem extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__optionsArray = new SynchedPropertyNesedObjectPU(params.optionsArray, this, 'optionsArray');
    this.__options = new SynchedPropertyNesedObjectPU(params.options, this, 'options');
    this.__selectedIndexes = new SynchedPropertyObjectTwoWayPU(params.selectedIndexes, this, 'selectedIndexes');
    this.__selectedItemPosition = new SynchedPropertyObjectOneWayPU(params.selectedItemPosition, this, 'selectedItemPosition');
    this.__buttonBorderRadius = this.initializeConsume('buttonBorderRadius', 'buttonBorderRadius');
    this.__buttonItemsSize = this.initializeConsume('buttonItemsSize', 'buttonItemsSize');
    this.__buttonItemsPosition = this.initializeConsume('buttonItemsPosition', 'buttonItemsPosition');
    this.__buttonItemsSelected = this.initializeConsume('buttonItemsSelected', 'buttonItemsSelected');
    this.__buttonItemProperty = this.initializeConsume('buttonItemProperty', 'buttonItemProperty');
    this.__zoomScaleArray = this.initializeConsume('zoomScaleArray', 'zoomScaleArray');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    this.__optionsArray.set(params.optionsArray);
    this.__options.set(params.options);
  }

  updateStateVars(params) {
    this.__optionsArray.set(params.optionsArray);
    this.__options.set(params.options);
    this.__selectedItemPosition.reset(params.selectedItemPosition);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of [
      'optionsArray', 'options', 'selectedIndexes', 'selectedItemPosition', 'buttonBorderRadius',
      'buttonItemsSize', 'buttonItemsPosition', 'buttonItemsSelected', 'buttonItemProperty',
      'zoomScaleArray'
    ]) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of [
      'optionsArray', 'options', 'selectedIndexes', 'selectedItemPosition', 'buttonBorderRadius',
      'buttonItemsSize', 'buttonItemsPosition', 'buttonItemsSelected', 'buttonItemProperty',
      'zoomScaleArray'
    ]) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get optionsArray() {
    return this.__optionsArray.get();
  }

  get options() {
    return this.__options.get();
  }

  get selectedIndexes() {
    return this.__selectedIndexes.get();
  }

  set selectedIndexes(newValue) {
    this.__selectedIndexes.set(newValue);
  }

  get selectedItemPosition() {
    return this.__selectedItemPosition.get();
  }

  set selectedItemPosition(newValue) {
    this.__selectedItemPosition.set(newValue);
  }

  get buttonBorderRadius() {
    return this.__buttonBorderRadius.get();
  }

  set buttonBorderRadius(newValue) {
    this.__buttonBorderRadius.set(newValue);
  }

  get buttonItemsSize() {
    return this.__buttonItemsSize.get();
  }

  set buttonItemsSize(newValue) {
    this.__buttonItemsSize.set(newValue);
  }

  get buttonItemsPosition() {
    return this.__buttonItemsPosition.get();
  }

  set buttonItemsPosition(newValue) {
    this.__buttonItemsPosition.set(newValue);
  }

  get buttonItemsSelected() {
    return this.__buttonItemsSelected.get();
  }

  set buttonItemsSelected(newValue) {
    this.__buttonItemsSelected.set(newValue);
  }

  get buttonItemProperty() {
    return this.__buttonItemProperty.get();
  }

  set buttonItemProperty(newValue) {
    this.__buttonItemProperty.set(newValue);
  }

  get zoomScaleArray() {
    return this.__zoomScaleArray.get();
  }

  set zoomScaleArray(newValue) {
    this.__zoomScaleArray.set(newValue);
  }

  initialRender() {
    const selected = Array.isArray(this.selectedIndexes) ? this.selectedIndexes[0] : undefined;
    const position = this.selectedItemPosition ?? { x: 0, y: 0, width: 0, height: 0 };
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Stack.create();
      Stack.width(position.width);
      Stack.height(position.height);
      Stack.position({ x: position.x, y: position.y });
      Stack.scale({ x: this.zoomScaleArray[selected] ?? 1, y: this.zoomScaleArray[selected] ?? 1 });
      Stack.backgroundColor(this.options ? this.options.selectedBackgroundColor : segmentButtonTheme.TAB_SELECTED_BACKGROUND_COLOR);
      Stack.borderRadius(this.buttonBorderRadius[selected]);
    }, Stack);
    Stack.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

export default { SegmentButton, SegmentButtonOptions, SegmentButtonItemOptionsArray, SegmentButtonItemOptions };
