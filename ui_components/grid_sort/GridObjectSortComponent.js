/*
 * Mivo UI component module "lumoui.advanced.gridobjectsortcomponent": an
 * editor of a grid of objects. Its upper grid holds the chosen items in
 * their order, the lower one the others; in editing, a drag reorders the
 * chosen items, a tap moves an item between the grids, and save or cancel
 * ends the edit. The headers are the title bar and sub-header components.
 */
const { ComposeTitleBar } = globalThis.requireNapi('lumoui.advanced.ComposeTitleBar');
const { EditableTitleBar, EditableLeftIconType } = globalThis.requireNapi('lumoui.advanced.EditableTitleBar');
const { SubHeader } = globalThis.requireNapi('lumoui.advanced.SubHeader');
const curves = globalThis.requireNapi('mivo.curves');
const vibrator = globalThis.requireNapi('mivo.vibrator');

export const GridObjectSortComponentType = Object.freeze({ IMAGE_TEXT: 'image_text', TEXT: 'text' });

const COMMON_BEZIER = curves.cubicBezierCurve(0.33, 0, 0.67, 1);
const DRAG_SPRING = curves.interpolatingSpring(0, 1, 400, 38);
const REMOVE_ADD_SPRING = curves.interpolatingSpring(0, 1, 150, 24);
const LONG_TOUCH_SCALE = curves.cubicBezierCurve(0.31, 0.85, 0.62, 0.89);

const VIBRATION_EFFECT = { type: 'time', duration: 1000 };
const VIBRATION_ATTRIBUTE = { id: 0, usage: 'alarm' };

const EDIT_TITLE = { id: -1, type: 10003, params: ['sys.string.mivo_grid_edit_title_edit'], bundleName: '', moduleName: '' };
const NORMAL_TITLE = { id: -1, type: 10003, params: ['sys.string.mivo_grid_edit_title_chanel'], bundleName: '', moduleName: '' };
const SHOW_AREA_TITLE = { id: -1, type: 10003, params: ['sys.string.mivo_grid_edit_subtitle_sort'], bundleName: '', moduleName: '' };
const ADD_AREA_TITLE = { id: -1, type: 10003, params: ['sys.string.mivo_grid_edit_subtitle_add'], bundleName: '', moduleName: '' };
const EDIT_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_edit'], bundleName: '', moduleName: '' };
const ADD_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_add'], bundleName: '', moduleName: '' };
const ADD_FILLED_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_add_norm_filled'], bundleName: '', moduleName: '' };
const REMOVE_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_remove_filled'], bundleName: '', moduleName: '' };
const TEXT_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };
const ITEM_BACKGROUND = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_button_normal'], bundleName: '', moduleName: '' };
const TEXT_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_button3'], bundleName: '', moduleName: '' };

const COLUMNS_IMAGE_TEXT = '1fr 1fr 1fr';
const COLUMNS_TEXT = '1fr 1fr 1fr 1fr';
const DEFAULT_IMAGE_SIZE = 56;
const TEXT_ITEM_HEIGHT = 36;
const IMAGE_ITEM_EXTRA = 40;
const ROW_GAP = 16;
const COLUMN_GAP = 8;
const PADDING = 12;
const DEFAULT_WIDTH = 360;
const ANIMATION_DURATION = 150;

const LOCAL_OBJECTS = ['selected', 'unSelected', 'copySelected', 'copyUnSelected'];
const LOCAL = ['gridComState', 'menuSwitch', 'areaWidth', 'blockWidth', 'blockHeight', 'longScaleOnePointTwo',
  'scaleGridItemNinetyPercent', 'isTouchDown', 'addItemMoveX', 'addItemMoveY', 'editItemMoveX', 'editItemMoveY',
  'unSelectedIndex', 'selectedIndex', 'clickAddBtn', 'clickRemoveBtn', 'arraySelectIsChange', 'arrayUnSelectIsChange'];

// A data item as the component keeps it; a new one has no id or text.
function dataItem(item = {}) {
  return {
    id: item.id ?? '', text: item.text ?? '', url: item.url, selected: Boolean(item.selected),
    order: Number.isFinite(item.order) ? item.order : 0,
  };
}

export class GridObjectSortComponent extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__options = new SynchedPropertyObjectOneWayPU(params.options, this, 'options');
    this.dataList = [];
    this.onSave = undefined;
    this.onCancel = undefined;
    for (const name of LOCAL_OBJECTS) {
      this['__' + name] = new ObservedPropertyObjectPU([], this, name);
    }
    const initial = { gridComState: false, menuSwitch: false, areaWidth: 0, blockWidth: 0, blockHeight: 0,
      longScaleOnePointTwo: 1, scaleGridItemNinetyPercent: 1, isTouchDown: false, addItemMoveX: 0, addItemMoveY: 0,
      editItemMoveX: 0, editItemMoveY: 0, unSelectedIndex: -1, selectedIndex: -1, clickAddBtn: false,
      clickRemoveBtn: false, arraySelectIsChange: 0, arrayUnSelectIsChange: 0 };
    for (const name of LOCAL) {
      this['__' + name] = new ObservedPropertySimplePU(initial[name], this, name);
    }
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.options === undefined) {
      this.__options.set({});
    }
    for (const name of ['dataList', 'onSave', 'onCancel', ...LOCAL_OBJECTS, ...LOCAL]) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
  }

  updateStateVars(params) {
    this.__options.reset(params.options);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    GridObjectSortComponent.stateNames.forEach((name) => this['__' + name].purgeDependencyOnElmtId(rmElmtId));
  }

  aboutToBeDeleted() {
    GridObjectSortComponent.stateNames.forEach((name) => this['__' + name].aboutToBeDeleted());
    this.aboutToBeDeletedInternal();
  }

  aboutToAppear() {
    const items = this.deduplicate(Array.isArray(this.dataList) ? this.dataList : []).map(dataItem);
    this.selected = this.sortBy(items.filter((item) => item.selected));
    this.unSelected = this.sortBy(items.filter((item) => !item.selected));
    this.copySelected = this.selected.slice();
    this.copyUnSelected = this.unSelected.slice();
  }

  // One item per id, the first kept; entries that are not objects go.
  deduplicate(list) {
    const seen = new Set();
    return list.filter((item) => {
      if (!item || typeof item !== 'object' || seen.has(item.id)) {
        return false;
      }
      seen.add(item.id);
      return true;
    });
  }

  sortBy(list) {
    return list.slice().sort((a, b) => a.order - b.order);
  }

  type() {
    return this.options?.type === GridObjectSortComponentType.IMAGE_TEXT
      ? GridObjectSortComponentType.IMAGE_TEXT : GridObjectSortComponentType.TEXT;
  }

  onGridComStateChange() {
    this.menuSwitch = this.gridComState;
    this.selectedIndex = -1;
    this.unSelectedIndex = -1;
    this.clickAddBtn = false;
    this.clickRemoveBtn = false;
  }

  goEdit() {
    this.copySelected = this.selected.slice();
    this.copyUnSelected = this.unSelected.slice();
    this.gridComState = true;
    this.onGridComStateChange();
  }

  cancelEdit() {
    this.selected = this.copySelected.slice();
    this.unSelected = this.copyUnSelected.slice();
    this.gridComState = false;
    this.onGridComStateChange();
    if (typeof this.onCancel === 'function') {
      this.onCancel();
    }
  }

  // The lists with each item's order its place and its selection its grid.
  getNewData() {
    return {
      selected: this.selected.map((item, index) => ({ ...item, selected: true, order: index })),
      unSelected: this.unSelected.map((item, index) => ({ ...item, selected: false, order: index })),
    };
  }

  onSaveEdit() {
    const { selected, unSelected } = this.getNewData();
    this.selected = selected;
    this.unSelected = unSelected;
    this.gridComState = false;
    this.onGridComStateChange();
    if (typeof this.onSave === 'function') {
      this.onSave(selected, unSelected);
    }
  }

  // A long press in the grids starts editing, felt as a vibration.
  onLongPress() {
    if (this.gridComState) {
      return;
    }
    this.longScaleOnePointTwo = 1.05;
    Promise.resolve(vibrator.startVibration(VIBRATION_EFFECT, VIBRATION_ATTRIBUTE)).catch(() => {});
    this.goEdit();
  }

  // A chosen item dragged from `itemIndex` to `insertIndex`.
  onDragMoveEvent(event, itemIndex, insertIndex) {
    const count = this.selected.length;
    if (!this.gridComState || !Number.isInteger(itemIndex) || !Number.isInteger(insertIndex) || itemIndex < 0 ||
      itemIndex >= count || insertIndex < 0) {
      return false;
    }
    const target = Math.min(insertIndex, count - 1);
    const list = this.selected.slice();
    const [moved] = list.splice(itemIndex, 1);
    list.splice(target, 0, moved);
    this.selected = list;
    this.arraySelectIsChange++;
    return true;
  }

  // A chosen item goes to the front of the other grid.
  handleDeleteClick(item) {
    const index = this.selected.indexOf(item);
    if (!this.gridComState || index < 0) {
      return;
    }
    this.selectedIndex = index;
    this.clickRemoveBtn = true;
    animateTo({ curve: REMOVE_ADD_SPRING }, () => {
      this.selected = this.selected.filter((each) => each !== item);
      this.unSelected = [item, ...this.unSelected];
    });
    this.arraySelectIsChange++;
    this.arrayUnSelectIsChange++;
  }

  handleAddClick(item) {
    const index = this.unSelected.indexOf(item);
    if (!this.gridComState || index < 0) {
      return;
    }
    this.unSelectedIndex = index;
    this.clickAddBtn = true;
    animateTo({ curve: REMOVE_ADD_SPRING }, () => {
      this.unSelected = this.unSelected.filter((each) => each !== item);
      this.selected = [...this.selected, item];
    });
    this.arraySelectIsChange++;
    this.arrayUnSelectIsChange++;
  }

  customColumnsTemplate() {
    return this.type() === GridObjectSortComponentType.IMAGE_TEXT ? COLUMNS_IMAGE_TEXT : COLUMNS_TEXT;
  }

  columns() {
    return this.customColumnsTemplate().split(' ').length;
  }

  getBlockWidth() {
    const width = this.areaWidth > 0 ? this.areaWidth : DEFAULT_WIDTH;
    return (width - 2 * PADDING - (this.columns() - 1) * COLUMN_GAP) / this.columns();
  }

  itemHeight() {
    const imageSize = Number(this.options?.imageSize) > 0 ? Number(this.options.imageSize) : DEFAULT_IMAGE_SIZE;
    return this.type() === GridObjectSortComponentType.IMAGE_TEXT ? imageSize + IMAGE_ITEM_EXTRA : TEXT_ITEM_HEIGHT;
  }

  getGridHeight(list) {
    const rows = Math.ceil((Array.isArray(list) ? list.length : 0) / this.columns());
    return rows === 0 ? 0 : rows * this.itemHeight() + (rows - 1) * ROW_GAP;
  }

  // The place of the grid cell `index`.
  getCoodXY(index) {
    const column = index % this.columns();
    const row = Math.floor(index / this.columns());
    return { x: column * (this.getBlockWidth() + COLUMN_GAP), y: row * (this.itemHeight() + ROW_GAP) };
  }

  // Where an item added from the lower grid lands: after the last chosen one.
  getAddItemGridPosition() {
    const to = this.getCoodXY(this.selected.length);
    const from = this.getCoodXY(Math.max(this.unSelectedIndex, 0));
    return { x: to.x - from.x, y: -(this.getGridHeight(this.selected) - to.y + from.y + ROW_GAP) };
  }

  // The shift of a cell after `index` when the cell before it goes.
  getCoveringGridPosition(index) {
    if (index <= 0) {
      return { x: 0, y: 0 };
    }
    const here = this.getCoodXY(index);
    const before = this.getCoodXY(index - 1);
    return { x: before.x - here.x, y: before.y - here.y };
  }

  // Where a removed item lands: the first cell of the lower grid.
  getEditItemGridPosition(list, index) {
    const from = this.getCoodXY(index);
    return { x: -from.x, y: this.getGridHeight(list) - from.y + ROW_GAP };
  }

  header() {
    this.observeComponentCreation2(() => {
      If.create();
      if (this.gridComState) {
        this.ifElseBranchUpdateFunction(0, () => {
          ViewPU.create(new EditableTitleBar(this, {
            leftIconStyle: EditableLeftIconType.Cancel, title: this.options?.editTitle ?? EDIT_TITLE, menuItems: [],
            onSave: () => this.onSaveEdit(), onCancel: () => this.cancelEdit(),
          }, undefined, -1));
        });
      } else {
        this.ifElseBranchUpdateFunction(1, () => {
          ViewPU.create(new ComposeTitleBar(this, {
            title: this.options?.normalTitle ?? NORMAL_TITLE,
            menuItems: [{ value: EDIT_ICON, isEnabled: true, action: () => this.goEdit() }],
          }, undefined, -1));
        });
      }
    }, If);
    If.pop();
  }

  gridItem(item, index, chosen) {
    this.observeComponentCreation2(() => {
      GridItem.create();
      GridItem.width(this.getBlockWidth());
      GridItem.height(this.itemHeight());
    }, GridItem);
    this.observeComponentCreation2(() => {
      Stack.create({ alignContent: Alignment.TopEnd });
      Stack.backgroundColor(ITEM_BACKGROUND);
      Stack.borderRadius(this.type() === GridObjectSortComponentType.TEXT ? 18 : 12);
      Stack.scale({ x: this.selectedIndex === index && chosen ? this.longScaleOnePointTwo : 1 });
      Stack.onClick(() => (chosen ? this.handleDeleteClick(item) : this.handleAddClick(item)));
      Stack.gesture({ type: 'LongPressGesture', action: () => this.onLongPress() });
    }, Stack);
    this.observeComponentCreation2(() => {
      Column.create();
    }, Column);
    this.observeComponentCreation2(() => {
      If.create();
      if (this.type() === GridObjectSortComponentType.IMAGE_TEXT && item.url) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            Image.create(item.url);
            Image.width(this.itemHeight() - IMAGE_ITEM_EXTRA);
            Image.height(this.itemHeight() - IMAGE_ITEM_EXTRA);
          }, Image);
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2(() => {
      Text.create(String(item.text ?? ''));
      Text.fontSize(TEXT_SIZE);
      Text.fontColor(TEXT_COLOR);
      Text.maxLines(1);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
    }, Text);
    Text.pop();
    Column.pop();
    this.observeComponentCreation2(() => {
      If.create();
      if (this.gridComState) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            Image.create(chosen ? REMOVE_ICON : (this.type() === GridObjectSortComponentType.TEXT ? ADD_ICON : ADD_FILLED_ICON));
            Image.width(16);
            Image.height(16);
          }, Image);
        });
      }
    }, If);
    If.pop();
    Stack.pop();
    GridItem.pop();
  }

  grid(list, chosen) {
    this.observeComponentCreation2(() => {
      Grid.create();
      Grid.columnsTemplate(this.customColumnsTemplate());
      Grid.columnsGap(COLUMN_GAP);
      Grid.rowsGap(ROW_GAP);
      Grid.height(this.getGridHeight(list));
      Grid.editMode(chosen && this.gridComState);
      Grid.supportAnimation(true);
      Grid.onItemDragStart((event, itemIndex) => {
        this.selectedIndex = itemIndex;
      });
      Grid.onItemDrop((event, itemIndex, insertIndex, isSuccess) => {
        if (isSuccess !== false) {
          animateTo({ curve: DRAG_SPRING }, () => this.onDragMoveEvent(event, itemIndex, insertIndex));
        }
      });
    }, Grid);
    this.observeComponentCreation2((elmtId) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, list, (item, index) => this.gridItem(item, index, chosen));
    }, ForEach);
    ForEach.pop();
    Grid.pop();
  }

  initialRender() {
    this.observeComponentCreation2(() => {
      Column.create();
      Column.width('100%');
      Column.height('100%');
      Column.onAreaChange((oldValue, newValue) => {
        const width = Number(newValue?.width);
        this.areaWidth = Number.isFinite(width) && width > 0 ? width : 0;
        this.blockWidth = this.getBlockWidth();
      });
    }, Column);
    this.header();
    this.observeComponentCreation2(() => {
      Scroll.create();
      Scroll.edgeEffect(EdgeEffect.Spring);
    }, Scroll);
    this.observeComponentCreation2(() => {
      Column.create();
      Column.padding({ left: PADDING, right: PADDING });
      Column.animation({ curve: COMMON_BEZIER, duration: ANIMATION_DURATION });
    }, Column);
    ViewPU.create(new SubHeader(this, { primaryTitle: '', secondaryTitle: this.options?.showAreaTitle ?? SHOW_AREA_TITLE,
      icon: '' }, undefined, -1));
    this.grid(this.selected, true);
    ViewPU.create(new SubHeader(this, { primaryTitle: '', secondaryTitle: this.options?.addAreaTitle ?? ADD_AREA_TITLE,
      icon: '' }, undefined, -1));
    this.observeComponentCreation2(() => {
      Column.create();
      Column.scale({ x: this.scaleGridItemNinetyPercent, y: this.scaleGridItemNinetyPercent });
      Column.animation({ curve: LONG_TOUCH_SCALE, duration: ANIMATION_DURATION });
    }, Column);
    this.grid(this.unSelected, false);
    Column.pop();
    Column.pop();
    Scroll.pop();
    Column.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
GridObjectSortComponent.stateNames = ['options', ...LOCAL_OBJECTS, ...LOCAL];
for (const name of GridObjectSortComponent.stateNames) {
  Object.defineProperty(GridObjectSortComponent.prototype, name, {
    get() {
      return this['__' + name].get();
    },
    set(value) {
      this['__' + name].set(value);
    },
    configurable: true,
  });
}

export default { GridObjectSortComponent, GridObjectSortComponentType };
