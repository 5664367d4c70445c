/*
 * Mivo UI component module "lumoui.advanced.TreeView": an editable tree of
 * folders. ListNodeUtils keeps the tree, ListNodeDataSource the rows the list
 * shows (the expanded part of the tree in depth-first order), TreeController
 * the page's handle, and one application event bus reports what happened.
 */
const ARROW_DOWN = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAYAAADgdz34AAAAQ0lEQVR42mNgGAWjYBRgAAkVw/8gTDN9MIWkWEKyHlI0kOMgojWSbTgxBlBsOD6DqGY4NgOpbjguSwZVHhkFo2CQAwBmWkFpYUEhAQAAAABJRU5ErkJggg==';
const ARROW_RIGHT = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAYAAADgdz34AAAAK0lEQVR42mNgGAWDHkioGP4HYZpbMGrJqCVD0BKaWjBq+Kjhg6y4HgU0BwAMwUFpybtO3QAAAABJRU5ErkJggg==';
const ARROW_DOWN_WITHE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAGAAAABgCAYAAADimHc4AAAA2klEQVR42u3VsRHDMAwEQfbfNJw7sqzgAXC3AuJeMzoHAAAAAAAAAAAAAAD6qC/uCz1s2xDt76sfbI0fv60e2Bg/fls9tDH+qAEmjDDqpvrTpvij/gOdRxh7R70wPX6bGyYfsOEDGnvImvgTD1oXf9Jha+NPOHB9/M6HXhO/48HXxe90+LXxOwS4Pn4yhPjBIOIHw4gfDCR+cATxgyOIHxxB/OAI4g8dQfHgCEoHR1A4OIKywREUDY6gZHAEBYMjKBccQbHgCEoFR1AoNIQiAAAAAAAAAAAAAOcDFFAyk0n5WH0AAAAASUVORK5CYII=';
const ARROW_RIGHT_WITHE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAGAAAABgCAYAAADimHc4AAAAsklEQVR42u3RsQ0AMAzDsPz/dLt3LmADoU4QZyRJkiRJkiRJ2tN5ciQ0HkQZAITwfAglABAKACAUAECAAAACBAgQIECAAAECBAgQIECAAAECBAgQIECAAAECBAgQIECAAAECAAgQAAAwH4D55gMw33zzzTfffPPNd89882W++TLffJlvvsw3X+abb7755ptvfj+Ac+bvBHAtCOBYEMCtIIJLQQCHQhCOSJIkSZIkSZL0rQtXJDKTUzhCXAAAAABJRU5ErkJggg==';

const ITEM_COLOR_SELECTED = '#1A0A59F7';
const COLOR_WHITE = '#FFFFFF';
const COLOR_TRANSPARENT = '#00000000';
const TEXT_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };
const TEXT_COLOR_SELECTED = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary_activated'], bundleName: '', moduleName: '' };
const TEXT_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body1'], bundleName: '', moduleName: '' };
const HOVER_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_hover'], bundleName: '', moduleName: '' };
const CLICK_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_click_effect'], bundleName: '', moduleName: '' };
const FOCUS_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_focused_outline'], bundleName: '', moduleName: '' };
const WARNING_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_warning'], bundleName: '', moduleName: '' };

const NodeStatus = Object.freeze({ Expand: 0, Collapse: 1 });
const InteractionStatus = Object.freeze({
  Normal: 0, Selected: 1, Edit: 2, FinishEdit: 3, DragInsert: 4, FinishDragInsert: 5,
});
// Input events of a row.
const Event = Object.freeze({
  TOUCH_DOWN: 0, TOUCH_UP: 1, HOVER: 3, HOVER_OVER: 4, FOCUS: 5, BLUR: 6, MOUSE_BUTTON_RIGHT: 7, DRAG: 8,
});
const InputError = Object.freeze({ INVALID_ERROR: 0, LENGTH_ERROR: 1, NONE: 2 });
const Flag = Object.freeze({ DOWN_FLAG: 0, UP_FLAG: 1, NONE: 2 });
const PopUpType = Object.freeze({ HINTS: 0, WARNINGS: 1 });
const MenuOperation = Object.freeze({ ADD_NODE: 0, REMOVE_NODE: 1, MODIFY_NODE: 2, COMMIT_NODE: 3 });

const TreeListenType = Object.freeze({
  NODE_ADD: 'NodeAdd', NODE_DELETE: 'NodeDelete', NODE_MODIFY: 'NodeModify', NODE_MOVE: 'NodeMove',
  NODE_CLICK: 'NodeClick',
});

const MESSAGE_PARENT_NOT_FOUND = 'ListNodeUtils[addNode]: Parent node not found.';
const MESSAGE_LEVEL = 'ListNodeUtils[addNode]: The level of the tree view cannot exceed 50.';
const MESSAGE_INVALID_NAME = 'ListTreeNode[addNode]: The directory name cannot contain the following characters /: *? "' +
  '< > | or exceeds the maximum length.';
const MESSAGE_EMPTY = 'ListTreeNode[addNode]: The icon and directory name cannot be empty at the same time.';
const MESSAGE_INVALID_ID = 'ListTreeNode[addNode]: currentNodeId can not be -1 or null.';
const MESSAGE_NO_NODE = 'Node does not exist.';
const MESSAGE_NO_PARENT = 'Parent does not exist.';
const MESSAGE_INVALID_ERROR = 'invalid error';
const MESSAGE_LENGTH_ERROR = 'length error';
const MESSAGE_DRAGGED = 'drag error, a item has been dragged';
const MESSAGE_DRAG_NOT_FOUND = 'drag error, currentNodeIndex is not found';
const MESSAGE_DRAG_START_NOT_FOUND = 'drag error, currentNodeIndex is not found in onDragStart';
const MESSAGE_DRAG_TOO_FAST = 'drag is too fast,it attribute a fault to MV';
const MESSAGE_LAST_LINE = 'need to insert into the position of the last line, now insertNodeIndex = insertNodeIndex - 1';

const DEFAULT_FOLDER_NAME = '新建文件夹';
const INVALID_NAME_PATTERN = /[\\/:*?"<>|]/;
const ALL_CN_PATTERN = new RegExp('^[\u4e00-\u9fa5]+$');

class TreeListener {
  constructor() {
    this._events = {};
  }

  on(type, callback) {
    if (typeof callback !== 'function') {
      return;
    }
    for (const each of Array.isArray(type) ? type : [type]) {
      (this._events[each] ??= []).push(callback);
    }
  }

  once(type, callback) {
    if (typeof callback !== 'function') {
      return;
    }
    const wrapper = (...args) => {
      this.off(type, wrapper);
      callback(...args);
    };
    wrapper.listener = callback;
    this.on(type, wrapper);
  }

  // Without a callback, every listener of the type goes.
  off(type, callback) {
    if (type === undefined) {
      this._events = {};
      return;
    }
    for (const each of Array.isArray(type) ? type : [type]) {
      const listeners = this._events[each];
      if (!listeners) {
        continue;
      }
      if (callback === undefined) {
        delete this._events[each];
      } else {
        this._events[each] = listeners.filter((listener) => listener !== callback && listener.listener !== callback);
      }
    }
  }

  emit(type, ...args) {
    for (const listener of [...(this._events[type] ?? [])]) {
      listener(...args);
    }
  }
}

class TreeListenerManager {
  constructor() {
    this.appEventBus = new TreeListener();
  }

  static getInstance() {
    if (!TreeListenerManager.instance) {
      TreeListenerManager.instance = new TreeListenerManager();
    }
    return TreeListenerManager.instance;
  }

  getTreeListener() {
    return this.appEventBus;
  }
}
TreeListenerManager.APP_KEY_EVENT_BUS = 'app_key_event_bus';

class ImageNode {
  constructor(imageSource, itemWidth, itemHeight, imageSelectedSource, imageEditSource) {
    this.rightMargin = 8;
    this.imageSource = imageSource ?? '';
    this.imageNormalSource = imageSource ?? '';
    this.imageSelectedSource = imageSelectedSource ?? imageSource ?? '';
    this.imageEditSource = imageEditSource ?? imageSource ?? '';
    this.imageCollapseSource = ARROW_RIGHT;
    this.imageCollapseDownSource = ARROW_DOWN;
    this.imageCollapseRightSource = ARROW_RIGHT;
    this.itemWidth = itemWidth ?? 24;
    this.itemHeight = itemHeight ?? 24;
  }

  // The collapse arrow in the colours of the row's state.
  changeImageCollapseSource(status, selected = false) {
    if (status === NodeStatus.Expand) {
      this.imageCollapseSource = selected ? ARROW_DOWN_WITHE : ARROW_DOWN;
    } else {
      this.imageCollapseSource = selected ? ARROW_RIGHT_WITHE : ARROW_RIGHT;
    }
  }
}

class MainTitleNode {
  constructor(mainTitle) {
    this.mainTitleName = mainTitle ?? '';
    this.itemHeight = MainTitleNode.ITEM_HEIGHT;
    this.titleSetting = undefined;
  }

  get mainTitleSetting() {
    this.titleSetting ??= { fontColor: TEXT_COLOR, fontSize: TEXT_SIZE, fontWeight: FontWeight.Normal };
    return this.titleSetting;
  }

  get title() {
    return this.mainTitleName;
  }

  set title(text) {
    this.mainTitleName = text;
  }
}
MainTitleNode.ITEM_HEIGHT = 48;

class InputText {
  constructor() {
    this.status = undefined;
    this.statusColor = COLOR_WHITE;
    this.editItemColor = ITEM_COLOR_SELECTED;
    this.radius = 6;
    this.itemHeight = InputText.ITEM_HEIGHT;
    this.rightMargin = 8;
  }
}
InputText.ITEM_HEIGHT = 32;

// What a node has below it, read from its children so it cannot go stale.
class ChildNodeInfo {
  constructor(node) {
    this.node = node;
  }

  get isHasChildNode() {
    return this.node.children.length > 0;
  }

  get childNum() {
    return this.node.children.length;
  }

  get allChildNum() {
    let count = 0;
    const stack = [...this.node.children];
    while (stack.length > 0) {
      const node = stack.pop();
      count++;
      for (const child of node.children) {
        stack.push(child);
      }
    }
    return count;
  }
}

// A node's image, title and rename field, made when the row first needs
// them: a large tree is mostly never shown.
class NodeParts {
  constructor(node) {
    this.imageNode = node.icon !== undefined && node.icon !== null
      ? new ImageNode(node.icon, 24, 24, node.selectedIcon, node.editIcon) : undefined;
    this.mainTitleNode = node.primaryTitle !== undefined && node.primaryTitle !== null
      ? new MainTitleNode(node.primaryTitle) : undefined;
    this.inputTextNode = undefined;
  }

  get inputText() {
    this.inputTextNode ??= new InputText();
    return this.inputTextNode;
  }
}

class NodeItem {
  constructor(nodeParam = {}, currentNodeId = nodeParam.currentNodeId, parentNodeId = nodeParam.parentNodeId) {
    this.currentNodeId = currentNodeId ?? ListNodeUtils.INITIAL_INVALID_VALUE;
    this.parentNodeId = parentNodeId ?? ListNodeUtils.INITIAL_INVALID_VALUE;
    this.nodeLevel = 0;
    this.isFolder = nodeParam.isFolder ?? true;
    this.icon = nodeParam.icon;
    this.selectedIcon = nodeParam.selectedIcon;
    this.editIcon = nodeParam.editIcon;
    this.primaryTitle = nodeParam.primaryTitle;
    this.parts = undefined;
    this.secondaryTitle = nodeParam.secondaryTitle;
    this.container = nodeParam.container;
    this.childInfo = undefined;
    this.children = [];
  }

  get nodeItem() {
    this.parts ??= new NodeParts(this);
    return this.parts;
  }

  get childNodeInfo() {
    this.childInfo ??= new ChildNodeInfo(this);
    return this.childInfo;
  }

  addChild(child, index = this.children.length) {
    if (index === this.children.length) {
      this.children.push(child);
    } else {
      this.children.splice(index, 0, child);
    }
  }

  get title() {
    return this.parts ? this.parts.mainTitleNode?.title ?? '' : this.primaryTitle ?? '';
  }
}

// True when the name keeps the rules: none of the nine forbidden
// characters, and at most MAX_CN_LENGTH units when all Chinese,
// MAX_EN_LENGTH otherwise.
function checkName(title) {
  if (INVALID_NAME_PATTERN.test(title)) {
    return InputError.INVALID_ERROR;
  }
  if (title.length <= ListNodeUtils.MAX_CN_LENGTH) {
    return InputError.NONE;
  }
  const limit = ALL_CN_PATTERN.test(title) ? ListNodeUtils.MAX_CN_LENGTH : ListNodeUtils.MAX_EN_LENGTH;
  return title.length > limit ? InputError.LENGTH_ERROR : InputError.NONE;
}

class ListNodeUtils {
  constructor() {
    this._root = new NodeItem({});
    this._root.nodeLevel = 0;
    this.nodes = new Map([[this._root.currentNodeId, this._root]]);
    this.nextNodeId = TreeController.ROOT_NODE_ID;
    this.lastError = '';
  }

  fail(message) {
    this.lastError = message;
    console.error(message);
    return false;
  }

  // An id no node has yet.
  getNewNodeId() {
    while (this.nodes.has(this.nextNodeId)) {
      this.nextNodeId++;
    }
    return this.nextNodeId;
  }

  contains(nodeId) {
    return this.nodes.has(nodeId);
  }

  getNode(nodeId) {
    return this.nodes.get(nodeId);
  }

  // Calls `callback(node)` for each node below `from` in depth-first order
  // (the start included when `withStart`); a true answer stops the walk.
  traverseNodeDF(callback, from = this._root, withStart = false) {
    const stack = withStart ? [from] : [...from.children].reverse();
    while (stack.length > 0) {
      const node = stack.pop();
      if (callback(node)) {
        return;
      }
      for (let i = node.children.length - 1; i >= 0; i--) {
        stack.push(node.children[i]);
      }
    }
  }

  traverseNodeBF(callback, from = this._root) {
    const queue = [...from.children];
    for (let at = 0; at < queue.length; at++) {
      if (callback(queue[at])) {
        return;
      }
      queue.push(...queue[at].children);
    }
  }

  checkMainTitleIsValid(title) {
    return checkName(String(title ?? '')) === InputError.NONE;
  }

  // Adds a node under `parentNodeId` (the root when undefined or null).
  // Answers false, with the reason in lastError and the log, when refused.
  addNode(parentNodeId, currentNodeId, given = {}) {
    const data = given !== null && typeof given === 'object' ? given : {};
    if (currentNodeId === null || currentNodeId === undefined || currentNodeId === ListNodeUtils.INITIAL_INVALID_VALUE ||
      typeof currentNodeId !== 'number') {
      return this.fail(MESSAGE_INVALID_ID);
    }
    if (this.nodes.has(currentNodeId)) {
      return this.fail(`ListTreeNode[addNode]: currentNodeId ${currentNodeId} is in use.`);
    }
    const parent = this.nodes.get(parentNodeId ?? ListNodeUtils.INITIAL_INVALID_VALUE);
    if (!parent) {
      return this.fail(MESSAGE_PARENT_NOT_FOUND);
    }
    if (parent.nodeLevel + 1 > ListNodeUtils.MaxNodeLevel) {
      return this.fail(MESSAGE_LEVEL);
    }
    const hasTitle = data.primaryTitle !== undefined && data.primaryTitle !== null && data.primaryTitle !== '';
    if (!hasTitle && (data.icon === undefined || data.icon === null || data.icon === '')) {
      return this.fail(MESSAGE_EMPTY);
    }
    if (hasTitle && (typeof data.primaryTitle !== 'string' || !this.checkMainTitleIsValid(data.primaryTitle))) {
      return this.fail(MESSAGE_INVALID_NAME);
    }
    const node = new NodeItem(data, currentNodeId, parent.currentNodeId);
    node.nodeLevel = parent.nodeLevel + 1;
    parent.addChild(node);
    this.nodes.set(currentNodeId, node);
    return true;
  }

  // Removes the node and everything below it; answers the removed ids.
  removeNode(currentNodeId, parentNodeId) {
    const node = this.nodes.get(currentNodeId);
    if (!node || node === this._root) {
      this.fail(MESSAGE_NO_NODE);
      return [];
    }
    const parent = this.nodes.get(parentNodeId ?? node.parentNodeId);
    if (!parent || parent.currentNodeId !== node.parentNodeId) {
      this.fail(MESSAGE_NO_PARENT);
      return [];
    }
    const removed = this.detachNode(node, parent);
    this.freeNodeMemory(removed);
    return removed;
  }

  // Takes the node's subtree out of its parent; answers the subtree's ids.
  detachNode(node, parent) {
    const removed = [node.currentNodeId];
    this.traverseNodeDF((each) => {
      removed.push(each.currentNodeId);
    }, node);
    parent.children.splice(parent.children.indexOf(node), 1);
    return removed;
  }

  freeNodeMemory(removedIds) {
    for (const id of removedIds) {
      const node = this.nodes.get(id);
      if (node) {
        node.children = [];
        this.nodes.delete(id);
      }
    }
  }

  findParentNodeId(currentNodeId) {
    return this.nodes.get(currentNodeId)?.parentNodeId ?? ListNodeUtils.INITIAL_INVALID_VALUE;
  }

  findNodeIndex(children, currentNodeId) {
    return children.findIndex((child) => child.currentNodeId === currentNodeId);
  }

  // The settings of a node the menu adds: the default name and the
  // parent's icons.
  getNewNodeInfo(parentNodeId) {
    const parent = this.nodes.get(parentNodeId);
    const image = parent?.nodeItem.imageNode;
    return {
      isFolder: true, icon: image?.imageNormalSource, selectedIcon: image?.imageSelectedSource,
      editIcon: image?.imageEditSource, primaryTitle: DEFAULT_FOLDER_NAME, container: parent?.container,
      secondaryTitle: '',
    };
  }

  getClickChildId(currentNodeId) {
    const node = this.nodes.get(currentNodeId);
    return node ? node.children.map((child) => child.currentNodeId) : [];
  }

  getClickNodeChildrenInfo(currentNodeId) {
    const node = this.nodes.get(currentNodeId);
    return node ? node.children.map((child) => ({
      itemId: child.currentNodeId, itemIcon: child.nodeItem.imageNode?.imageSource, itemTitle: child.title,
      isFolder: child.isFolder,
    })) : [];
  }

  // Whether `targetId` lies in the subtree of `dragId` (itself included):
  // such a drop would put a node inside itself.
  dragTraverseNodeDF(dragId, targetId) {
    const drag = this.nodes.get(dragId);
    if (!drag) {
      return false;
    }
    let found = false;
    this.traverseNodeDF((node) => {
      found = node.currentNodeId === targetId;
      return found;
    }, drag, true);
    return found;
  }

  // Moves a node (with its subtree) under `parentNodeId` at `index`.
  addDragNode(parentNodeId, currentNodeId, index) {
    const node = this.nodes.get(currentNodeId);
    const parent = this.nodes.get(parentNodeId ?? ListNodeUtils.INITIAL_INVALID_VALUE);
    if (!node || node === this._root) {
      return this.fail(MESSAGE_NO_NODE);
    }
    if (!parent || this.dragTraverseNodeDF(currentNodeId, parent.currentNodeId)) {
      return this.fail(MESSAGE_NO_PARENT);
    }
    let depth = 0;
    this.traverseNodeDF((each) => {
      depth = Math.max(depth, each.nodeLevel - node.nodeLevel);
    }, node);
    if (parent.nodeLevel + 1 + depth > ListNodeUtils.MaxNodeLevel) {
      return this.fail(MESSAGE_LEVEL);
    }
    // `index` counts the children as they are before the move.
    const oldParent = this.nodes.get(node.parentNodeId);
    let at = Number.isInteger(index) ? Math.max(0, Math.min(index, parent.children.length)) : parent.children.length;
    if (oldParent === parent && oldParent.children.indexOf(node) < at) {
      at--;
    }
    this.detachNode(node, oldParent);
    const moved = [];
    this.traverseNodeDF((each) => {
      moved.push(each);
    }, node, true);
    const shift = parent.nodeLevel + 1 - node.nodeLevel;
    for (const each of moved) {
      each.nodeLevel += shift;
    }
    node.parentNodeId = parent.currentNodeId;
    parent.addChild(node, at);
    return true;
  }
}
ListNodeUtils.MaxNodeLevel = 50;
ListNodeUtils.MAX_CN_LENGTH = 254;
ListNodeUtils.MAX_EN_LENGTH = 255;
ListNodeUtils.INITIAL_INVALID_VALUE = -1;

// The view state of one row.
class NodeInfo {
  constructor(node) {
    this.node = node;
    this.nodeId = node.currentNodeId;
    this.parentNodeId = node.parentNodeId;
    this.nodeLevel = node.nodeLevel;
    this.nodeItem = node.nodeItem;
    this.childNodeInfo = node.childNodeInfo;
    this.isFolder = node.isFolder;
    this.container = node.container;
    this.secondaryTitle = node.secondaryTitle;
    this.nodeStatus = node.children.length > 0 ? NodeStatus.Collapse : undefined;
    this.isShow = node.nodeLevel <= 1;
    this.isSelected = false;
    this.isHighLight = false;
    this.status = InteractionStatus.Normal;
    this.fontColor = TEXT_COLOR;
    this.nodeColor = COLOR_TRANSPARENT;
    this.nodeBorder = { borderWidth: 0, borderColor: FOCUS_COLOR, borderRadius: 16 };
    this.flagLineStyle = { flag: Flag.NONE, height: 1, color: FOCUS_COLOR };
    this.popUpInfo = { popUpIsShow: false, popUpEnableArrow: false, popUpColor: WARNING_COLOR, popUpText: '',
      popUpTextColor: TEXT_COLOR, popUpType: PopUpType.HINTS };
    this.isShowTitle = true;
    this.isShowInputText = false;
    this.nodeHeight = MainTitleNode.ITEM_HEIGHT;
    this.nodeLeftPadding = (node.nodeLevel - 1) * 12 + 8;
  }

  get nodeTitle() {
    return this.node.title;
  }
}

class ListNodeDataSource {
  constructor() {
    this.listNode = [];
    this.listeners = [];
    this.listNodeUtils = new ListNodeUtils();
    this.expanded = new Set();
    this.currentFocusNodeId = ListNodeUtils.INITIAL_INVALID_VALUE;
    this.lastIndex = -1;
    this.draggingCurrentNodeId = ListNodeUtils.INITIAL_INVALID_VALUE;
    this.draggingParentNodeId = ListNodeUtils.INITIAL_INVALID_VALUE;
    this.isInnerDrag = false;
    this.isDrag = false;
    this.thisPassIndex = -1;
    this.subTitle = { normalFontColor: TEXT_COLOR, highLightFontColor: COLOR_WHITE };
  }

  // Rebuilds the rows from the tree: each node whose ancestors are all
  // expanded, in depth-first order.
  init(listNodeUtils) {
    this.listNodeUtils = listNodeUtils;
    const rows = [];
    const stack = [...listNodeUtils._root.children].reverse();
    while (stack.length > 0) {
      const node = stack.pop();
      const info = new NodeInfo(node);
      info.isShow = true;
      if (node.children.length > 0) {
        info.nodeStatus = this.expanded.has(node.currentNodeId) ? NodeStatus.Expand : NodeStatus.Collapse;
        node.nodeItem.imageNode?.changeImageCollapseSource(info.nodeStatus);
        if (info.nodeStatus === NodeStatus.Expand) {
          for (let i = node.children.length - 1; i >= 0; i--) {
            stack.push(node.children[i]);
          }
        }
      }
      rows.push(info);
    }
    this.listNode = rows;
  }

  totalCount() {
    return this.listNode.length;
  }

  getData(index) {
    return Number.isInteger(index) && index >= 0 && index < this.listNode.length ? this.listNode[index] : undefined;
  }

  registerDataChangeListener(listener) {
    if (listener && !this.listeners.includes(listener)) {
      this.listeners.push(listener);
    }
  }

  unregisterDataChangeListener(listener) {
    const index = this.listeners.indexOf(listener);
    if (index >= 0) {
      this.listeners.splice(index, 1);
    }
  }

  notifyDataReload() {
    this.listeners.forEach((listener) => listener.onDataReloaded?.());
  }

  notifyDataAdd(index) {
    this.listeners.forEach((listener) => listener.onDataAdd?.(index));
  }

  notifyDataChange(index) {
    this.listeners.forEach((listener) => listener.onDataChange?.(index));
  }

  notifyDataDelete(index) {
    this.listeners.forEach((listener) => listener.onDataDelete?.(index));
  }

  notifyDataMove(from, to) {
    this.listeners.forEach((listener) => listener.onDataMove?.(from, to));
  }

  findIndex(nodeId) {
    return this.listNode.findIndex((info) => info.nodeId === nodeId);
  }

  // Opens or closes the row's folder; the rows below it come or go.
  expandAndCollapseNode(index) {
    const info = this.getData(index);
    if (!info || info.node.children.length === 0) {
      return;
    }
    if (info.nodeStatus === NodeStatus.Expand) {
      this.expanded.delete(info.nodeId);
    } else {
      this.expanded.add(info.nodeId);
    }
    this.init(this.listNodeUtils);
    this.notifyDataReload();
  }

  // Marks one row selected (the others not).
  setClickIndex(index) {
    this.listNode.forEach((info, at) => {
      info.isSelected = at === index;
      info.isHighLight = at === index;
      info.status = at === index ? InteractionStatus.Selected : InteractionStatus.Normal;
      info.nodeColor = at === index ? ITEM_COLOR_SELECTED : COLOR_TRANSPARENT;
      info.fontColor = at === index ? TEXT_COLOR_SELECTED : TEXT_COLOR;
      if (info.nodeStatus !== undefined) {
        info.node.nodeItem.imageNode?.changeImageCollapseSource(info.nodeStatus, at === index);
      }
    });
    this.lastIndex = index;
    this.notifyDataReload();
  }

  // The warning the rename field shows for a name, or none.
  setPopUpInfo(index, title) {
    const info = this.getData(index);
    if (!info) {
      return;
    }
    const error = checkName(String(title ?? ''));
    info.popUpInfo.popUpIsShow = error !== InputError.NONE;
    info.popUpInfo.popUpType = PopUpType.WARNINGS;
    info.popUpInfo.popUpText = error === InputError.INVALID_ERROR ? MESSAGE_INVALID_ERROR
      : error === InputError.LENGTH_ERROR ? MESSAGE_LENGTH_ERROR : '';
    this.notifyDataChange(index);
  }

  setItemVisibilityOnEdit(nodeId, operation) {
    const index = this.findIndex(nodeId);
    const info = this.getData(index);
    if (!info) {
      return;
    }
    const editing = operation === MenuOperation.MODIFY_NODE || operation === MenuOperation.ADD_NODE;
    info.isShowTitle = !editing;
    info.isShowInputText = editing;
    info.status = editing ? InteractionStatus.Edit : InteractionStatus.FinishEdit;
    info.nodeHeight = editing ? InputText.ITEM_HEIGHT : MainTitleNode.ITEM_HEIGHT;
    this.notifyDataChange(index);
  }

  // Drag bookkeeping: the dragged node and its parent, the flag line of
  // the row it hovers.
  setDraggingNode(index) {
    if (this.isDrag) {
      console.error(MESSAGE_DRAGGED);
      return false;
    }
    const info = this.getData(index);
    if (!info) {
      console.error(MESSAGE_DRAG_START_NOT_FOUND);
      return false;
    }
    this.isDrag = true;
    this.draggingCurrentNodeId = info.nodeId;
    this.draggingParentNodeId = info.parentNodeId;
    return true;
  }

  setFlag(index, flag) {
    this.listNode.forEach((info, at) => {
      info.flagLineStyle.flag = at === index ? flag : Flag.NONE;
    });
  }

  // Drops the dragged node before the row `insertIndex` (after the last
  // row when at the end).
  dropNode(insertIndex) {
    if (!this.isDrag) {
      console.error(MESSAGE_DRAG_TOO_FAST);
      return false;
    }
    this.isDrag = false;
    this.setFlag(-1, Flag.NONE);
    let at = insertIndex;
    if (at >= this.listNode.length) {
      console.info(MESSAGE_LAST_LINE);
      at = this.listNode.length - 1;
    }
    const target = this.getData(at);
    if (!target || this.findIndex(this.draggingCurrentNodeId) < 0) {
      console.error(MESSAGE_DRAG_NOT_FOUND);
      return false;
    }
    const parent = this.listNodeUtils.getNode(target.parentNodeId);
    const position = this.listNodeUtils.findNodeIndex(parent.children, target.nodeId) +
      (insertIndex >= this.listNode.length ? 1 : 0);
    const moved = this.listNodeUtils.addDragNode(target.parentNodeId, this.draggingCurrentNodeId, position);
    if (moved) {
      this.init(this.listNodeUtils);
      this.notifyDataReload();
      TreeListenerManager.getInstance().getTreeListener().emit(TreeListenType.NODE_MOVE,
        { currentNodeId: this.draggingCurrentNodeId, parentNodeId: target.parentNodeId });
    }
    this.draggingCurrentNodeId = ListNodeUtils.INITIAL_INVALID_VALUE;
    return moved;
  }
}

class TreeController {
  constructor() {
    this.listNodeUtils = new ListNodeUtils();
    this.listNodeDataSource = new ListNodeDataSource();
    this.nodeIdList = [];
  }

  getListNodeDataSource() {
    return this.listNodeDataSource;
  }

  getClickNodeChildrenInfo() {
    const info = this.listNodeDataSource.getData(this.listNodeDataSource.lastIndex);
    return info ? this.listNodeUtils.getClickNodeChildrenInfo(info.nodeId) : [];
  }

  getChildrenId() {
    const info = this.listNodeDataSource.getData(this.listNodeDataSource.lastIndex);
    return info ? this.listNodeUtils.getClickChildId(info.nodeId) : [];
  }

  // Removes the selected node and its subtree.
  removeNode() {
    const info = this.listNodeDataSource.getData(this.listNodeDataSource.lastIndex);
    if (!info) {
      return [];
    }
    const removed = this.listNodeUtils.removeNode(info.nodeId, info.parentNodeId);
    // A freed id may come back for a new node, which starts closed.
    removed.forEach((id) => this.listNodeDataSource.expanded.delete(id));
    this.listNodeDataSource.lastIndex = -1;
    this.listNodeDataSource.init(this.listNodeUtils);
    this.listNodeDataSource.notifyDataReload();
    TreeListenerManager.getInstance().getTreeListener().emit(TreeListenType.NODE_DELETE,
      { currentNodeId: info.nodeId, parentNodeId: info.parentNodeId, removedIds: removed });
    return removed;
  }

  // Opens the rename field of the selected node.
  modifyNode() {
    const info = this.listNodeDataSource.getData(this.listNodeDataSource.lastIndex);
    if (info) {
      this.listNodeDataSource.setItemVisibilityOnEdit(info.nodeId, MenuOperation.MODIFY_NODE);
    }
  }

  // Commits a rename; a name against the rules is refused with its warning.
  commitModifyNode(nodeId, title) {
    const node = this.listNodeUtils.getNode(nodeId);
    const index = this.listNodeDataSource.findIndex(nodeId);
    if (!node || !node.nodeItem.mainTitleNode) {
      console.error(MESSAGE_NO_NODE);
      return false;
    }
    if (!this.listNodeUtils.checkMainTitleIsValid(title)) {
      this.listNodeDataSource.setPopUpInfo(index, title);
      return false;
    }
    node.nodeItem.mainTitleNode.title = title;
    this.listNodeDataSource.setItemVisibilityOnEdit(nodeId, MenuOperation.COMMIT_NODE);
    TreeListenerManager.getInstance().getTreeListener().emit(TreeListenType.NODE_MODIFY,
      { currentNodeId: nodeId, parentNodeId: node.parentNodeId, title });
    return true;
  }

  // Adds a new folder under the selected node (the top level without one),
  // named "新建文件夹", and opens its rename field.
  add() {
    const info = this.listNodeDataSource.getData(this.listNodeDataSource.lastIndex);
    const parentNodeId = info ? info.nodeId : ListNodeUtils.INITIAL_INVALID_VALUE;
    const nodeId = this.listNodeUtils.getNewNodeId();
    if (!this.listNodeUtils.addNode(parentNodeId, nodeId, this.listNodeUtils.getNewNodeInfo(parentNodeId))) {
      return ListNodeUtils.INITIAL_INVALID_VALUE;
    }
    if (info) {
      this.listNodeDataSource.expanded.add(info.nodeId);
    }
    this.listNodeDataSource.init(this.listNodeUtils);
    this.listNodeDataSource.setItemVisibilityOnEdit(nodeId, MenuOperation.ADD_NODE);
    this.listNodeDataSource.notifyDataReload();
    TreeListenerManager.getInstance().getTreeListener().emit(TreeListenType.NODE_ADD,
      { currentNodeId: nodeId, parentNodeId });
    return nodeId;
  }

  addNodeParam(nodeParam) {
    return this.addNode(nodeParam);
  }

  // Adds a node while building; refusals are logged and the chain goes on.
  addNode(nodeParam = {}) {
    const param = nodeParam !== null && typeof nodeParam === 'object' ? nodeParam : {};
    if (this.listNodeUtils.addNode(param.parentNodeId, param.currentNodeId, param)) {
      this.nodeIdList.push(param.currentNodeId);
    }
    return this;
  }

  buildDone() {
    this.listNodeDataSource.init(this.listNodeUtils);
    this.nodeIdList = [];
    this.listNodeDataSource.notifyDataReload();
  }

  refreshNode(parentId, parentSubTitle = '', currentSubtitle = '') {
    const parent = this.listNodeUtils.getNode(parentId);
    if (!parent) {
      console.error(MESSAGE_NO_NODE);
      return;
    }
    parent.secondaryTitle = parentSubTitle;
    this.listNodeDataSource.init(this.listNodeUtils);
    const index = this.listNodeDataSource.lastIndex;
    const selected = this.listNodeDataSource.getData(index);
    if (selected) {
      selected.secondaryTitle = currentSubtitle;
    }
    this.listNodeDataSource.notifyDataReload();
  }
}
TreeController.ROOT_NODE_ID = 1;

class TreeViewInner extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__item = new SynchedPropertyNesedObjectPU(params.item, this, 'item');
    this.listNodeDataSource = undefined;
    this.listTreeViewMenu = undefined;
    this.__columnWidth = new ObservedPropertySimplePU(0, this, 'columnWidth');
    this.__isFocused = new ObservedPropertySimplePU(false, this, 'isFocused');
    this.__index = new ObservedPropertySimplePU(-1, this, 'index');
    this.__lastIndex = new ObservedPropertySimplePU(-1, this, 'lastIndex');
    this.__count = new ObservedPropertySimplePU(0, this, 'count');
    this.setInitiallyProvidedValue(params);
  }

  static stateNames() {
    return ['item', 'columnWidth', 'isFocused', 'index', 'lastIndex', 'count'];
  }

  setInitiallyProvidedValue(params) {
    for (const name of ['listNodeDataSource', 'listTreeViewMenu']) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
    for (const name of ['columnWidth', 'isFocused', 'index', 'lastIndex', 'count']) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
  }

  updateStateVars(params) {
    this.__item.set(params.item);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    TreeViewInner.stateNames().forEach((name) => this['__' + name].purgeDependencyOnElmtId(rmElmtId));
  }

  aboutToBeDeleted() {
    TreeViewInner.stateNames().forEach((name) => this['__' + name].aboutToBeDeleted());
    this.aboutToBeDeletedInternal();
  }

  checkInvalidPattern(title) {
    return INVALID_NAME_PATTERN.test(String(title ?? ''));
  }

  checkIsAllCN(title) {
    return ALL_CN_PATTERN.test(String(title ?? ''));
  }

  // The full title as a hint when the row cuts it.
  popupForShowTitle(text, backgroundColor, fontColor) {
    this.observeComponentCreation2(() => {
      Row.create();
      Row.backgroundColor(backgroundColor);
      Row.border({ radius: 8 });
      Row.padding({ left: 12, right: 12, top: 6, bottom: 6 });
    }, Row);
    this.observeComponentCreation2(() => {
      Text.create(text);
      Text.fontSize(14);
      Text.fontColor(fontColor);
    }, Text);
    Text.pop();
    Row.pop();
  }

  builder() {
    if (typeof this.listTreeViewMenu === 'function') {
      this.listTreeViewMenu.call(this);
    }
  }

  initialRender() {
    const item = this.item;
    this.observeComponentCreation2(() => {
      Row.create();
      Row.height(item.nodeHeight);
      Row.padding({ left: item.nodeLeftPadding });
      Row.backgroundColor(item.nodeColor);
      Row.border(item.nodeBorder);
      Row.onHover((isHover) => {
        if (!item.isSelected) {
          item.nodeColor = isHover ? HOVER_COLOR : COLOR_TRANSPARENT;
        }
      });
      Row.onTouch((event) => {
        if (event?.type === TouchType.Down && !item.isSelected) {
          item.nodeColor = CLICK_COLOR;
        }
      });
      Row.onMouse((event) => {
        // A right click opens the page's menu for the row.
        if (event?.button === Event.MOUSE_BUTTON_RIGHT && typeof this.listTreeViewMenu === 'function') {
          this.listNodeDataSource?.setClickIndex(this.listNodeDataSource.findIndex(item.nodeId));
        }
      });
      Row.bindContextMenu(() => this.builder(), 'RightClick');
      Row.onClick(() => {
        const index = this.listNodeDataSource?.findIndex(item.nodeId) ?? -1;
        this.listNodeDataSource?.setClickIndex(index);
        TreeListenerManager.getInstance().getTreeListener().emit(TreeListenType.NODE_CLICK,
          { currentNodeId: item.nodeId, parentNodeId: item.parentNodeId });
      });
    }, Row);
    this.observeComponentCreation2(() => {
      If.create();
      if (item.nodeItem.imageNode) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            Image.create(item.isSelected ? item.nodeItem.imageNode.imageSelectedSource : item.nodeItem.imageNode.imageSource);
            Image.width(item.nodeItem.imageNode.itemWidth);
            Image.height(item.nodeItem.imageNode.itemHeight);
            Image.margin({ right: item.nodeItem.imageNode.rightMargin });
          }, Image);
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2(() => {
      If.create();
      if (item.isShowInputText) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            TextInput.create({ text: item.nodeTitle });
            TextInput.height(InputText.ITEM_HEIGHT);
            TextInput.backgroundColor(item.nodeItem.inputText.editItemColor);
            TextInput.onChange((value) => {
              const index = this.listNodeDataSource?.findIndex(item.nodeId) ?? -1;
              this.listNodeDataSource?.setPopUpInfo(index, value);
            });
          }, TextInput);
        });
      } else if (item.nodeItem.mainTitleNode) {
        this.ifElseBranchUpdateFunction(1, () => {
          this.observeComponentCreation2(() => {
            Text.create(item.nodeTitle);
            Text.fontSize(item.nodeItem.mainTitleNode.mainTitleSetting.fontSize);
            Text.fontColor(item.fontColor);
            Text.maxLines(1);
            Text.textOverflow({ overflow: TextOverflow.Ellipsis });
            Text.layoutWeight(1);
          }, Text);
          Text.pop();
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2(() => {
      If.create();
      if (item.nodeStatus !== undefined && item.nodeItem.imageNode) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2(() => {
            Image.create(item.nodeItem.imageNode.imageCollapseSource);
            Image.width(24);
            Image.height(24);
            Image.onClick(() => {
              this.listNodeDataSource?.expandAndCollapseNode(this.listNodeDataSource.findIndex(item.nodeId));
            });
          }, Image);
        });
      }
    }, If);
    If.pop();
    Row.pop();
  }

  get item() {
    return this.__item.get();
  }

  set item(value) {
    this.__item.set(value);
  }

  get columnWidth() {
    return this.__columnWidth.get();
  }

  set columnWidth(value) {
    this.__columnWidth.set(value);
  }

  get isFocused() {
    return this.__isFocused.get();
  }

  set isFocused(value) {
    this.__isFocused.set(value);
  }

  get index() {
    return this.__index.get();
  }

  set index(value) {
    this.__index.set(value);
  }

  get lastIndex() {
    return this.__lastIndex.get();
  }

  set lastIndex(value) {
    this.__lastIndex.set(value);
  }

  get count() {
    return this.__count.get();
  }

  set count(value) {
    this.__count.set(value);
  }

  rerender() {
    this.updateDirtyElements();
  }
}

class TreeViewComponent extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.treeController = new TreeController();
    this.listNodeDataSource = undefined;
    this.__listFirstIndex = new ObservedPropertySimplePU(0, this, 'listFirstIndex');
    this.__nodeList = new ObservedPropertyObjectPU([], this, 'nodeList');
    this.__item = new ObservedPropertyObjectPU(null, this, 'item');
    this.__touchCount = new ObservedPropertySimplePU(0, this, 'touchCount');
    this.__dropSelectedIndex = new ObservedPropertySimplePU(0, this, 'dropSelectedIndex');
    this.__viewLastIndex = new ObservedPropertySimplePU(-1, this, 'viewLastIndex');
    this.__listItemBgColor = new ObservedPropertyObjectPU(COLOR_TRANSPARENT, this, 'listItemBgColor');
    this.listTreeViewMenu = undefined;
    this.setInitiallyProvidedValue(params);
  }

  static stateNames() {
    return ['listFirstIndex', 'nodeList', 'item', 'touchCount', 'dropSelectedIndex', 'viewLastIndex', 'listItemBgColor'];
  }

  setInitiallyProvidedValue(params) {
    for (const name of ['treeController', 'listNodeDataSource', 'listTreeViewMenu', ...TreeViewComponent.stateNames()]) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
  }

  updateStateVars(params) {}

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    TreeViewComponent.stateNames().forEach((name) => this['__' + name].purgeDependencyOnElmtId(rmElmtId));
  }

  aboutToBeDeleted() {
    this.listNodeDataSource?.unregisterDataChangeListener(this.dataListener);
    TreeViewComponent.stateNames().forEach((name) => this['__' + name].aboutToBeDeleted());
    this.aboutToBeDeletedInternal();
  }

  aboutToAppear() {
    if (!(this.treeController instanceof TreeController)) {
      this.treeController = new TreeController();
    }
    this.listNodeDataSource = this.treeController.getListNodeDataSource();
    this.nodeList = this.listNodeDataSource.listNode;
    this.dataListener = { onDataReloaded: () => { this.nodeList = this.listNodeDataSource.listNode; } };
    this.listNodeDataSource.registerDataChangeListener(this.dataListener);
  }

  initialRender() {
    this.observeComponentCreation2(() => {
      List.create({});
      List.width('100%');
      List.height('100%');
      List.onScrollIndex((first) => {
        this.listFirstIndex = first;
      });
      List.onItemDragStart((event, index) => {
        if (this.listNodeDataSource.setDraggingNode(index)) {
          this.dropSelectedIndex = index;
          this.touchCount = 0;
        }
      });
      // The flag line shows where the dragged row would go.
      List.onItemDragMove((event, itemIndex, insertIndex) => {
        this.viewLastIndex = insertIndex;
        const last = insertIndex >= this.listNodeDataSource.totalCount();
        this.listNodeDataSource.setFlag(last ? insertIndex - 1 : insertIndex, last ? Flag.DOWN_FLAG : Flag.UP_FLAG);
      });
      List.onItemDrop((event, itemIndex, insertIndex, isSuccess) => {
        if (isSuccess === false) {
          this.listNodeDataSource.isDrag = false;
          this.listNodeDataSource.setFlag(-1, Flag.NONE);
          return;
        }
        this.listNodeDataSource.dropNode(insertIndex);
      });
    }, List);
    this.observeComponentCreation2((elmtId) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, this.nodeList, (item) => {
        this.observeComponentCreation2(() => {
          ListItem.create();
          ListItem.backgroundColor(this.listItemBgColor);
        }, ListItem);
        ViewPU.create(new TreeViewInner(this, {
          item, listNodeDataSource: this.listNodeDataSource, listTreeViewMenu: this.listTreeViewMenu,
        }, undefined, -1));
        ListItem.pop();
      });
    }, ForEach);
    ForEach.pop();
    List.pop();
  }

  get listFirstIndex() {
    return this.__listFirstIndex.get();
  }

  set listFirstIndex(value) {
    this.__listFirstIndex.set(value);
  }

  get nodeList() {
    return this.__nodeList.get();
  }

  set nodeList(value) {
    this.__nodeList.set(value);
  }

  get item() {
    return this.__item.get();
  }

  set item(value) {
    this.__item.set(value);
  }

  get touchCount() {
    return this.__touchCount.get();
  }

  set touchCount(value) {
    this.__touchCount.set(value);
  }

  get dropSelectedIndex() {
    return this.__dropSelectedIndex.get();
  }

  set dropSelectedIndex(value) {
    this.__dropSelectedIndex.set(value);
  }

  get viewLastIndex() {
    return this.__viewLastIndex.get();
  }

  set viewLastIndex(value) {
    this.__viewLastIndex.set(value);
  }

  get listItemBgColor() {
    return this.__listItemBgColor.get();
  }

  set listItemBgColor(value) {
    this.__listItemBgColor.set(value);
  }

  rerender() {
    this.updateDirtyElements();
  }
}
// The visible component's class name as the framework records it.
Object.defineProperty(TreeViewComponent, 'name', { value: 'TreeView' });

export const TreeView = Object.freeze({
  TreeListenType, TreeListener, TreeListenerManager, NodeItem, ImageNode, MainTitleNode, InputText, ListNodeUtils,
  ListNodeDataSource, TreeView: TreeViewComponent, TreeController,
});

export { InteractionStatus, NodeInfo, NodeStatus, TreeViewInner };

export default { TreeView, TreeViewInner, NodeInfo, NodeStatus, InteractionStatus };
