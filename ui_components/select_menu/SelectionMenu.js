/*
 * Mivo UI component module "lumoui.advanced.SelectionMenu": the menu over a
 * text selection in a rich editor. A row of icons (the editor's options)
 * sits above the system menu of cut, copy, paste and select all; further
 * options wait behind the "更多" entry.
 */
const pasteboard = globalThis.requireNapi('pasteboard');

const MIMETYPE_TEXT_PLAIN = pasteboard.MIMETYPE_TEXT_PLAIN;
const FONT_SIZE = 16;
const FONT_FAMILY = 'Mivorasys Sans';
const MORE_TEXT = '更多';
const LOG_COPY_OK = 'SelectionMenu copy option, Succeeded in setting PasteData.';
const LOG_COPY_FAILED = 'SelectionMenu copy option, Failed to set PasteData. Cause:';

const CUT_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_cut'], bundleName: '', moduleName: '' };
const COPY_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_copy'], bundleName: '', moduleName: '' };
const PASTE_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_paste'], bundleName: '', moduleName: '' };
const SELECT_ALL_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_select_all'], bundleName: '', moduleName: '' };
const SHARE_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_share'], bundleName: '', moduleName: '' };
const TRANSLATE_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_translate_c2e'], bundleName: '', moduleName: '' };
const SEARCH_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_search_filled'], bundleName: '', moduleName: '' };
const ARROW_DOWN_ICON = { id: -1, type: 20000, params: ['sys.media.mivo_ic_public_arrow_down'], bundleName: '', moduleName: '' };
const PRIMARY_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_primary'], bundleName: '', moduleName: '' };
const DIALOG_BG = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_dialog_bg'], bundleName: '', moduleName: '' };
const RADIUS_M = { id: -1, type: 10002, params: ['sys.float.mivo_id_corner_radius_default_m'], bundleName: '', moduleName: '' };
const RADIUS_CARD = { id: -1, type: 10002, params: ['sys.float.mivo_id_corner_radius_card'], bundleName: '', moduleName: '' };

const defaultTheme = {
  imageSize: 24, buttonSize: 48, menuSpacing: 8, editorOptionMargin: 1, expandedOptionPadding: 3, defaultMenuWidth: 256,
  imageFillColor: PRIMARY_COLOR, backGroundColor: DIALOG_BG, iconBorderRadius: RADIUS_M, containerBorderRadius: RADIUS_CARD,
  cutIcon: CUT_ICON, copyIcon: COPY_ICON, pasteIcon: PASTE_ICON, selectAllIcon: SELECT_ALL_ICON, shareIcon: SHARE_ICON,
  translateIcon: TRANSLATE_ICON, searchIcon: SEARCH_ICON, arrowDownIcon: ARROW_DOWN_ICON,
  iconPanelShadowStyle: 'OUTER_DEFAULT_MD',
};

// The system entries: content and shortcut label.
const SYSTEM_ENTRIES = {
  selectAll: { content: '全选', labelInfo: 'Ctrl+A' },
  share: { content: '分享', labelInfo: '' },
  cut: { content: '剪切', labelInfo: 'Ctrl+X' },
  copy: { content: '复制', labelInfo: 'Ctrl+C' },
  search: { content: '搜索', labelInfo: '' },
  paste: { content: '粘贴', labelInfo: 'Ctrl+V' },
  translate: { content: '翻译', labelInfo: '' },
};

// Font weights by name, as menu options may give them.
const FONT_WEIGHT_TABLE = {
  100: 100, 200: 200, 300: 300, 400: 400, 500: 500, 600: 600, 700: 700, 800: 800, 900: 900,
  bold: 'Bold', normal: 'Normal', bolder: 'Bolder', lighter: 'Lighter', medium: 'Medium', regular: 'Regular',
};

function fontWeight(name) {
  const value = FONT_WEIGHT_TABLE[String(name ?? '').toLowerCase()];
  return typeof value === 'string' ? FontWeight[value] : value ?? FontWeight.Regular;
}

const PLAIN = ['editorMenuOptions', 'expandedMenuOptions', 'controller', 'onPaste', 'onCopy', 'onCut', 'onSelectAll', 'theme',
  'builder'];
const LOCAL = ['showExpandedMenuOptions', 'showCustomerIndex', 'customerChange', 'cutAndCopyEnable', 'pasteEnable',
  'visibilityValue'];

class SelectionMenuComponent extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.editorMenuOptions = [];
    this.expandedMenuOptions = [];
    this.controller = null;
    this.onPaste = undefined;
    this.onCopy = undefined;
    this.onCut = undefined;
    this.onSelectAll = undefined;
    this.theme = defaultTheme;
    this.builder = undefined;
    const initial = { showExpandedMenuOptions: false, showCustomerIndex: -1, customerChange: false,
      cutAndCopyEnable: false, pasteEnable: false, visibilityValue: Visibility.Visible };
    for (const name of LOCAL) {
      this['__' + name] = new ObservedPropertySimplePU(initial[name], this, name);
    }
    this.__customMenuSize = new ObservedPropertyObjectPU('100%', this, 'customMenuSize');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    for (const name of [...PLAIN, ...LOCAL, 'customMenuSize']) {
      if (params[name] !== undefined) {
        this[name] = params[name];
      }
    }
    if (!Array.isArray(this.editorMenuOptions)) {
      this.editorMenuOptions = [];
    }
    if (!Array.isArray(this.expandedMenuOptions)) {
      this.expandedMenuOptions = [];
    }
    this.refreshMenuState();
  }

  updateStateVars(params) {}

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    SelectionMenuComponent.stateNames.forEach((name) => this['__' + name].purgeDependencyOnElmtId(rmElmtId));
  }

  aboutToBeDeleted() {
    SelectionMenuComponent.stateNames.forEach((name) => this['__' + name].aboutToBeDeleted());
    this.aboutToBeDeletedInternal();
  }

  aboutToAppear() {
    this.refreshMenuState();
  }

  // Cut and copy need a selection; the menu's width comes from the theme.
  refreshMenuState() {
    const selection = this.selection();
    this.cutAndCopyEnable = selection.end > selection.start;
    this.pasteEnable = true;
    this.customMenuSize = this.theme?.defaultMenuWidth ?? defaultTheme.defaultMenuWidth;
  }

  // The controller's selection and its text; none without a controller.
  selection() {
    const info = typeof this.controller?.getSelection === 'function' ? this.controller.getSelection() : undefined;
    const [start, end] = Array.isArray(info?.selection) ? info.selection : [0, 0];
    const text = Array.isArray(info?.spans) ? info.spans.map((span) => String(span?.value ?? '')).join('') : '';
    return { start: Number(start) || 0, end: Number(end) || 0, text };
  }

  CloserFun() {
    this.showExpandedMenuOptions = false;
    this.showCustomerIndex = -1;
    this.controller?.closeSelectionMenu?.();
  }

  pushDataToPasteboard(selection) {
    const data = pasteboard.createData(MIMETYPE_TEXT_PLAIN, selection.text);
    return pasteboard.getSystemPasteboard().setData(data).then(() => {
      console.info(LOG_COPY_OK);
      return true;
    }, (error) => {
      console.error(`${LOG_COPY_FAILED} ${error?.message ?? error}`);
      return false;
    });
  }

  // The pasteboard's text at the caret, in place of the selection.
  popDataFromPasteboard(selection) {
    return pasteboard.getSystemPasteboard().getData().then((data) => {
      const text = data?.getPrimaryText?.() ?? '';
      if (selection.end > selection.start) {
        this.controller?.deleteSpans?.({ start: selection.start, end: selection.end });
      }
      if (text !== '') {
        this.controller?.addTextSpan?.(text, { offset: selection.start });
      }
      return text;
    });
  }

  measureButtonWidth() {
    const theme = this.theme ?? defaultTheme;
    const count = this.editorMenuOptions.length;
    return count === 0 ? 0 : count * theme.buttonSize + (count - 1) * theme.editorOptionMargin;
  }

  // Each system action: the page's callback when it gave one, else ours.
  runSystemAction(name) {
    const selection = this.selection();
    const callback = { cut: this.onCut, copy: this.onCopy, paste: this.onPaste, selectAll: this.onSelectAll }[name];
    let done;
    if (typeof callback === 'function') {
      done = Promise.resolve(callback({ content: selection.text }));
    } else if (name === 'copy') {
      done = this.pushDataToPasteboard(selection);
    } else if (name === 'cut') {
      done = this.pushDataToPasteboard(selection).then((ok) => {
        if (ok) {
          this.controller?.deleteSpans?.({ start: selection.start, end: selection.end });
        }
        return ok;
      });
    } else if (name === 'paste') {
      done = this.popDataFromPasteboard(selection);
    } else {
      const length = this.controller?.getSpans?.()?.reduce?.((sum, span) => sum + String(span?.value ?? '').length, 0) ?? 0;
      this.controller?.setSelection?.(0, length);
      done = Promise.resolve();
    }
    this.CloserFun();
    return done;
  }

  IconPanel() {
    const theme = this.theme ?? defaultTheme;
    this.observeComponentCreation2(() => {
      Flex.create({ wrap: 'Wrap' });
      Flex.width(this.measureButtonWidth());
      Flex.backgroundColor(theme.backGroundColor);
      Flex.borderRadius(theme.containerBorderRadius);
      Flex.shadow(theme.iconPanelShadowStyle);
      Flex.margin({ bottom: theme.menuSpacing });
    }, Flex);
    this.observeComponentCreation2((elmtId) => {
      ForEach.create();
      this.forEachUpdateFunction(elmtId, this.editorMenuOptions, (option, index) => {
        this.observeComponentCreation2(() => {
          Button.create();
          Button.width(theme.buttonSize);
          Button.height(theme.buttonSize);
          Button.margin(theme.editorOptionMargin);
          Button.borderRadius(theme.iconBorderRadius);
          Button.backgroundColor(Color.Transparent);
          Button.onClick(() => {
            if (option?.builder) {
              this.showCustomerIndex = this.showCustomerIndex === index ? -1 : index;
              this.customerChange = !this.customerChange;
            } else {
              option?.action?.();
              this.CloserFun();
            }
          });
        }, Button);
        this.observeComponentCreation2(() => {
          Image.create(option?.icon);
          Image.width(theme.imageSize);
          Image.height(theme.imageSize);
          Image.fillColor(theme.imageFillColor);
        }, Image);
        Button.pop();
      });
    }, ForEach);
    ForEach.pop();
    Flex.pop();
  }

  menuEntry(entry, onClick, enabled = true) {
    this.observeComponentCreation2(() => {
      MenuItem.create({ startIcon: entry.startIcon, content: entry.content, endIcon: entry.endIcon, labelInfo: entry.labelInfo,
        builder: entry.builder });
      MenuItem.enabled(enabled);
      MenuItem.contentFont({ size: FONT_SIZE, family: FONT_FAMILY, weight: fontWeight(entry.fontWeight) });
      MenuItem.labelFont({ size: FONT_SIZE, family: FONT_FAMILY });
      MenuItem.onClick(onClick);
    }, MenuItem);
    MenuItem.pop();
  }

  SystemMenu() {
    const theme = this.theme ?? defaultTheme;
    this.observeComponentCreation2(() => {
      Menu.create();
      Menu.width(this.customMenuSize);
      Menu.radius(theme.containerBorderRadius);
      Menu.backgroundColor(theme.backGroundColor);
    }, Menu);
    this.menuEntry({ ...SYSTEM_ENTRIES.cut, startIcon: theme.cutIcon }, () => this.runSystemAction('cut'), this.cutAndCopyEnable);
    this.menuEntry({ ...SYSTEM_ENTRIES.copy, startIcon: theme.copyIcon }, () => this.runSystemAction('copy'),
      this.cutAndCopyEnable);
    this.menuEntry({ ...SYSTEM_ENTRIES.paste, startIcon: theme.pasteIcon }, () => this.runSystemAction('paste'),
      this.pasteEnable);
    this.menuEntry({ ...SYSTEM_ENTRIES.selectAll, startIcon: theme.selectAllIcon }, () => this.runSystemAction('selectAll'));
    this.observeComponentCreation2(() => {
      If.create();
      if (this.expandedMenuOptions.length > 0 && !this.showExpandedMenuOptions) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.menuEntry({ content: MORE_TEXT, endIcon: theme.arrowDownIcon }, () => {
            this.showExpandedMenuOptions = true;
          });
        });
      } else if (this.showExpandedMenuOptions) {
        this.ifElseBranchUpdateFunction(1, () => {
          this.observeComponentCreation2((elmtId) => {
            ForEach.create();
            this.forEachUpdateFunction(elmtId, this.expandedMenuOptions, (option) => {
              this.menuEntry(option ?? {}, () => {
                option?.action?.();
                this.CloserFun();
              });
            });
          }, ForEach);
          ForEach.pop();
        });
      }
    }, If);
    If.pop();
    Menu.pop();
  }

  initialRender() {
    this.observeComponentCreation2(() => {
      Column.create();
      Column.visibility(this.visibilityValue);
      Column.alignItems(HorizontalAlign.End);
    }, Column);
    this.observeComponentCreation2(() => {
      If.create();
      if (this.editorMenuOptions.length > 0) {
        this.ifElseBranchUpdateFunction(0, () => this.IconPanel());
      }
    }, If);
    If.pop();
    this.observeComponentCreation2(() => {
      If.create();
      const custom = this.editorMenuOptions[this.showCustomerIndex]?.builder;
      if (typeof custom === 'function') {
        this.ifElseBranchUpdateFunction(0, () => custom.call(this));
      } else if (typeof this.builder === 'function') {
        this.ifElseBranchUpdateFunction(1, () => this.builder.call(this));
      } else {
        this.ifElseBranchUpdateFunction(2, () => this.SystemMenu());
      }
    }, If);
    If.pop();
    Column.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}
SelectionMenuComponent.stateNames = [...LOCAL, 'customMenuSize'];
for (const name of SelectionMenuComponent.stateNames) {
  Object.defineProperty(SelectionMenuComponent.prototype, name, {
    get() {
      return this['__' + name].get();
    },
    set(value) {
      this['__' + name].set(value);
    },
    configurable: true,
  });
}

// The builder a page gives its rich editor for the selection menu.
export function SelectionMenu(given = {}, parent = null) {
  const owner = parent ?? this;
  const options = given !== null && typeof given === 'object' ? given : {};
  ViewPU.create(new SelectionMenuComponent(owner, {
    editorMenuOptions: options.editorMenuOptions, expandedMenuOptions: options.expandedMenuOptions,
    controller: options.controller, onPaste: options.onPaste, onCopy: options.onCopy, onCut: options.onCut,
    onSelectAll: options.onSelectAll,
  }, undefined, -1));
}

export default { SelectionMenu };
