// A stand-in for the UI framework's runtime as the component modules use
// it: the view base ViewPU, the state wrappers, and the element recorder.
//
// State wrappers record each read ("get") and write ("set") in
// `runtime.log`; `aboutToBeDeleted` marks a wrapper released and any later
// use of it throws, so a component that forgets to release one, or uses one
// after release, shows.
//
// Elements: each name in ELEMENTS is a global object. `X.create(...args)`
// opens a node (type X, args), any other call `X.attr(...args)` records an
// attribute on the node X opened last, `X.pop()` closes it (a pop of
// another type throws). The LEAVES take no children and no pop: their
// attributes follow their `create` directly. Child views go in with `ViewPU.create(view)`, which
// records a node of the view's class name and runs its `initialRender`
// beneath it. `observeComponentCreation2(update, X)` runs `update(elmtId,
// true)` at once and keeps it; `rerender` of a view runs its kept updates
// again with `isInitialRender` false, where `create` and attributes are
// recorded in `runtime.updates` and not in the tree, `If`-branches and
// `ForEach` items are not rebuilt.

export const ELEMENTS = [
  'Row', 'Column', 'Flex', 'Stack', 'RelativeContainer', 'Text', 'Span', 'Image', 'SymbolGlyph', 'Button', 'Blank',
  'Divider', 'List', 'ListItem', 'Scroll', 'Swiper', 'Canvas', 'Select', 'LoadingProgress', 'Progress', 'Menu',
  'MenuItem', 'Badge', 'TextInput', 'If', 'ForEach', 'Gesture', 'PanGesture', 'TapGesture', 'GestureGroup', 'Toggle',
  'Checkbox', 'Radio', 'Grid', 'GridItem', 'GridRow', 'GridCol',
];

export const LEAVES = ['Image', 'SymbolGlyph', 'Blank', 'Divider', 'LoadingProgress', 'Progress', 'TextInput', 'Canvas'];

class RuntimeError extends Error {}

export const runtime = {
  log: [],
  roots: [],
  updates: [],
  wrappers: [],
  stack: [],
  routes: [],
  updating: 0,
  nextElmtId: 1,
  reset() {
    this.routes = [];
    this.log = [];
    this.roots = [];
    this.updates = [];
    this.wrappers = [];
    this.stack = [];
    this.updating = 0;
  },
  // Every node of a type below the roots, in document order.
  findAll(type, nodes = this.roots) {
    const found = [];
    const walk = (list) => {
      for (const node of list) {
        if (node.type === type) {
          found.push(node);
        }
        walk(node.children);
      }
    };
    walk(nodes);
    return found;
  },
};

function open(type, args) {
  const node = { type, args, attrs: [], children: [] };
  const parent = runtime.stack[runtime.stack.length - 1];
  if (parent && parent.leaf) {
    runtime.stack.pop();
    return open(type, args);
  }
  (parent ? parent.children : runtime.roots).push(node);
  runtime.stack.push(node);
  return node;
}

// A leaf stays on top only for its attributes; whatever comes next closes it.
function closeLeaf() {
  const top = runtime.stack[runtime.stack.length - 1];
  if (top && top.leaf) {
    runtime.stack.pop();
  }
}

function makeElement(type) {
  const create = (...args) => {
    if (runtime.updating > 0) {
      runtime.updates.push({ type, name: 'create', args });
      return;
    }
    open(type, args).leaf = LEAVES.includes(type);
  };
  const pop = () => {
    if (LEAVES.includes(type)) {
      throw new RuntimeError(`${type}.pop(): ${type} takes no children`);
    }
    closeLeaf();
    const top = runtime.stack.pop();
    if (!top || top.type !== type) {
      throw new RuntimeError(`${type}.pop() closes ${top ? top.type : 'nothing'}`);
    }
  };
  return new Proxy({}, {
    get(_, name) {
      if (name === 'create') {
        return create;
      }
      if (name === 'pop') {
        return pop;
      }
      if (typeof name === 'symbol') {
        return undefined;
      }
      return (...args) => {
        if (runtime.updating > 0) {
          runtime.updates.push({ type, name, args });
          return;
        }
        const top = runtime.stack[runtime.stack.length - 1];
        if (!top || top.type !== type) {
          throw new RuntimeError(`${type}.${name}() without an open ${type}`);
        }
        top.attrs.push({ name, args });
      };
    },
  });
}

class StateWrapper {
  constructor(value, owner, name) {
    if (typeof name !== 'string' || name === '') {
      throw new RuntimeError(`${this.constructor.name}: no property name`);
    }
    this.value = value;
    this.owner = owner;
    this.name = name;
    this.released = false;
    runtime.wrappers.push(this);
  }

  use(op) {
    if (this.released) {
      throw new RuntimeError(`${this.name}: ${op} after aboutToBeDeleted`);
    }
    runtime.log.push({ name: this.name, kind: this.constructor.name, op });
  }

  get() {
    this.use('get');
    return this.value;
  }

  set(value) {
    this.use('set');
    this.value = value;
  }

  purgeDependencyOnElmtId() {}

  aboutToBeDeleted() {
    this.released = true;
  }
}

export class ObservedPropertySimplePU extends StateWrapper {}
export class ObservedPropertyObjectPU extends StateWrapper {}

// One way: a copy of the parent's value, replaced by `reset`.
export class SynchedPropertySimpleOneWayPU extends StateWrapper {
  reset(value) {
    this.use('reset');
    this.value = value;
  }
}
export class SynchedPropertyObjectOneWayPU extends SynchedPropertySimpleOneWayPU {}

// Two way: reads and writes go to the parent's wrapper.
export class SynchedPropertySimpleTwoWayPU extends StateWrapper {
  constructor(source, owner, name) {
    if (!source || typeof source.get !== 'function' || typeof source.set !== 'function') {
      throw new RuntimeError(`${name}: a two-way property needs the parent's state wrapper`);
    }
    super(undefined, owner, name);
    this.source = source;
  }

  get() {
    this.use('get');
    return this.source.get();
  }

  set(value) {
    this.use('set');
    this.source.set(value);
  }
}
export class SynchedPropertyObjectTwoWayPU extends SynchedPropertySimpleTwoWayPU {}

export class SynchedPropertyNesedObjectPU extends StateWrapper {}

export class ViewPU {
  constructor(parent, localStorage, elmtId = -1) {
    this.parent_ = parent ?? undefined;
    this.localStorage_ = localStorage;
    this.elmtId_ = elmtId;
    this.providedVars_ = new Map();
    this.updateFuncs_ = [];
    this.deleted_ = false;
  }

  static create(view) {
    if (!(view instanceof ViewPU)) {
      throw new RuntimeError('ViewPU.create: not a view');
    }
    if (runtime.updating > 0) {
      return;
    }
    const node = open(view.constructor.name, [view]);
    view.initialRender();
    closeLeaf();
    if (runtime.stack[runtime.stack.length - 1] !== node) {
      throw new RuntimeError(`${node.type}: initialRender left elements open`);
    }
    runtime.stack.pop();
  }

  observeComponentCreation2(update, element) {
    const elmtId = runtime.nextElmtId++;
    this.updateFuncs_.push({ elmtId, update, element });
    update(elmtId, true);
  }

  updateDirtyElements() {
    runtime.updating++;
    try {
      for (const { elmtId, update } of this.updateFuncs_) {
        update(elmtId, false);
      }
    } finally {
      runtime.updating--;
    }
  }

  ifElseBranchUpdateFunction(branchId, build) {
    if (runtime.updating === 0) {
      build();
    }
  }

  forEachUpdateFunction(elmtId, items, itemGenerator) {
    if (runtime.updating === 0) {
      Array.from(items ?? []).forEach((item, index) => itemGenerator(item, index));
    }
  }

  addProvidedVar(name, wrapper) {
    this.providedVars_.set(name, wrapper);
  }

  // A consumed value: the nearest ancestor's provided wrapper of that name,
  // seen through a two-way wrapper of the consumer.
  initializeConsume(providedName, localName) {
    for (let view = this.parent_; view; view = view.parent_) {
      if (view.providedVars_ && view.providedVars_.has(providedName)) {
        return new SynchedPropertyObjectTwoWayPU(view.providedVars_.get(providedName), this, localName);
      }
    }
    throw new RuntimeError(`${this.constructor.name}: no ancestor provides "${providedName}"`);
  }

  aboutToBeDeletedInternal() {
    this.deleted_ = true;
    this.updateFuncs_ = [];
  }

  // The page router records where it was sent in `runtime.routes`.
  getUIContext() {
    return {
      animateTo: (options, change) => change(),
      getRouter: () => ({ back: () => runtime.routes.push('back') }),
    };
  }
}

// Controllers and canvas contexts the components hold: each records its
// calls in `calls`.
function recordingClass(name) {
  return {
    [name]: class {
      constructor(...args) {
        this.args = args;
        this.calls = [];
        return new Proxy(this, {
          get(target, key) {
            if (key in target || typeof key === 'symbol') {
              return target[key];
            }
            return (...callArgs) => {
              target.calls.push({ name: key, args: callArgs });
              return key === 'createLinearGradient' ? { addColorStop: () => {} } : undefined;
            };
          },
        });
      }
    },
  }[name];
}
export const Scroller = recordingClass('Scroller');
export const SwiperController = recordingClass('SwiperController');
export const RenderingContextSettings = recordingClass('RenderingContextSettings');
export const CanvasRenderingContext2D = recordingClass('CanvasRenderingContext2D');

// The framework's enumerations the components name; a member not listed
// throws, so a misspelt one shows.
function makeEnum(name, members) {
  const values = Object.fromEntries(members.map((member, index) => [member, index]));
  return new Proxy(Object.freeze(values), {
    get(target, key) {
      if (typeof key === 'symbol' || key in target) {
        return target[key];
      }
      throw new RuntimeError(`${name}.${String(key)} is not a member`);
    },
  });
}
export const ENUMS = {
  Color: ['White', 'Black', 'Transparent', 'Gray'],
  FlexAlign: ['Start', 'Center', 'End', 'SpaceBetween', 'SpaceAround', 'SpaceEvenly'],
  ItemAlign: ['Auto', 'Start', 'Center', 'End', 'Stretch'],
  VerticalAlign: ['Top', 'Center', 'Bottom'],
  HorizontalAlign: ['Start', 'Center', 'End'],
  FlexDirection: ['Row', 'Column', 'RowReverse', 'ColumnReverse'],
  Alignment: ['TopStart', 'Top', 'TopEnd', 'Start', 'Center', 'End', 'BottomStart', 'Bottom', 'BottomEnd'],
  KeyType: ['Down', 'Up'],
  TouchType: ['Down', 'Up', 'Move', 'Cancel'],
  Placement: ['Left', 'Right', 'Top', 'Bottom'],
  FontWeight: ['Lighter', 'Normal', 'Regular', 'Medium', 'Bold', 'Bolder'],
  TextOverflow: ['None', 'Clip', 'Ellipsis', 'MARQUEE'],
  TextAlign: ['Start', 'Center', 'End'],
  ImageFit: ['Contain', 'Cover', 'Auto', 'Fill'],
  HoverEffect: ['Auto', 'Scale', 'Highlight', 'None'],
  BlurStyle: ['Thin', 'Regular', 'Thick', 'BACKGROUND_THIN', 'COMPONENT_ULTRA_THIN', 'COMPONENT_THIN', 'NONE'],
  ButtonType: ['Capsule', 'Circle', 'Normal'],
  BarState: ['Off', 'Auto', 'On'],
  EdgeEffect: ['Spring', 'Fade', 'None'],
  MouseAction: ['Press', 'Release', 'Move', 'Hover'],
  PanDirection: ['None', 'Horizontal', 'Left', 'Right', 'Vertical', 'Up', 'Down', 'All'],
  GestureMode: ['Sequence', 'Parallel', 'Exclusive'],
  Axis: ['Vertical', 'Horizontal'],
  ProgressStyle: ['Linear', 'Ring', 'Eclipse', 'ScaleRing', 'Capsule'],
  InputType: ['Normal', 'Number', 'PhoneNumber', 'Email', 'Password'],
  Visibility: ['Visible', 'Hidden', 'None'],
};

// Installs the runtime's globals for the component modules.
export function installRuntime(target = globalThis) {
  Object.assign(target, {
    ViewPU, ObservedPropertySimplePU, ObservedPropertyObjectPU, SynchedPropertySimpleOneWayPU,
    SynchedPropertyObjectOneWayPU, SynchedPropertySimpleTwoWayPU, SynchedPropertyObjectTwoWayPU,
    SynchedPropertyNesedObjectPU, Scroller, SwiperController, RenderingContextSettings, CanvasRenderingContext2D,
  });
  for (const [name, members] of Object.entries(ENUMS)) {
    target[name] = makeEnum(name, members);
  }
  for (const type of ELEMENTS) {
    target[type] = makeElement(type);
  }
  // Animation of state changes: changes apply at once here.
  target.animateTo = (options, change) => change();
  target.Curve = { EaseInOut: 'ease-in-out', Linear: 'linear', Friction: 'friction', Sharp: 'sharp' };
}
