/*
 * Mivo UI component module "lumoui.advanced.ProgressButton": a download
 * button whose capsule fills with the progress and shows it as text.
 */
const MAX_PROGRESS = 100;
const TEXT_OPACITY = 0.4;
const BUTTON_NORMARL_WIDTH = 44;
const BUTTON_NORMARL_HEIGHT = 28;
const BUTTON_BORDER_RADIUS = 14;

const PROGRESS_TEXT_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_foreground_contrary'], bundleName: '', moduleName: '' };
const TEXT_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_button3'], bundleName: '', moduleName: '' };
const TEXT_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_primary'], bundleName: '', moduleName: '' };

export class ProgressButton extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__progress = new SynchedPropertySimpleOneWayPU(params.progress, this, 'progress');
    this.__content = new SynchedPropertySimpleOneWayPU(params.content, this, 'content');
    this.__enable = new SynchedPropertySimpleOneWayPU(params.enable, this, 'enable');
    this.progressButtonWidth = BUTTON_NORMARL_WIDTH;
    this.clickCallback = () => {};
    this.__textProgress = new ObservedPropertySimplePU('', this, 'textProgress');
    this.__isLoading = new ObservedPropertySimplePU(false, this, 'isLoading');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.progress === undefined) {
      this.__progress.set(0);
    }
    if (params.content === undefined) {
      this.__content.set('');
    }
    if (params.enable === undefined) {
      this.__enable.set(true);
    }
    if (params.progressButtonWidth !== undefined) {
      this.progressButtonWidth = params.progressButtonWidth;
    }
    if (params.clickCallback !== undefined) {
      this.clickCallback = params.clickCallback;
    }
    if (params.textProgress !== undefined) {
      this.textProgress = params.textProgress;
    }
    if (params.isLoading !== undefined) {
      this.isLoading = params.isLoading;
    }
  }

  updateStateVars(params) {
    this.__progress.reset(params.progress);
    this.__content.reset(params.content);
    this.__enable.reset(params.enable);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    for (const name of ['progress', 'content', 'enable', 'textProgress', 'isLoading']) {
      this['__' + name].purgeDependencyOnElmtId(rmElmtId);
    }
  }

  aboutToBeDeleted() {
    for (const name of ['progress', 'content', 'enable', 'textProgress', 'isLoading']) {
      this['__' + name].aboutToBeDeleted();
    }
    this.aboutToBeDeletedInternal();
  }

  get progress() {
    return this.__progress.get();
  }

  set progress(newValue) {
    this.__progress.set(newValue);
  }

  get content() {
    return this.__content.get();
  }

  set content(newValue) {
    this.__content.set(newValue);
  }

  get enable() {
    return this.__enable.get();
  }

  set enable(newValue) {
    this.__enable.set(newValue);
  }

  get textProgress() {
    return this.__textProgress.get();
  }

  set textProgress(newValue) {
    this.__textProgress.set(newValue);
  }

  get isLoading() {
    return this.__isLoading.get();
  }

  set isLoading(newValue) {
    this.__isLoading.set(newValue);
  }

  // The progress within 0 to MAX_PROGRESS; anything but a number is 0.
  getButtonProgress() {
    const progress = Number(this.progress);
    if (!Number.isFinite(progress) || progress < 0) {
      return 0;
    }
    return Math.min(progress, MAX_PROGRESS);
  }

  // The label: the content before and after the download, the percentage while it runs.
  getProgressContext() {
    const progress = this.getButtonProgress();
    this.isLoading = progress > 0 && progress < MAX_PROGRESS;
    this.textProgress = this.isLoading ? `${Math.floor(progress)}%` : String(this.content ?? '');
    return this.textProgress;
  }

  onClickButton() {
    if (this.enable === false) {
      return;
    }
    if (typeof this.clickCallback === 'function') {
      this.clickCallback();
    }
  }

  initialRender() {
    const label = this.getProgressContext();
    const width = Math.max(BUTTON_NORMARL_WIDTH, Number(this.progressButtonWidth) || BUTTON_NORMARL_WIDTH);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Button.create();
      Button.borderRadius(BUTTON_BORDER_RADIUS);
      Button.clip(false);
      Button.hoverEffect(HoverEffect.None);
      Button.backgroundColor(Color.Transparent);
      Button.constraintSize({ minWidth: BUTTON_NORMARL_WIDTH });
      Button.width(width);
      Button.stateEffect(this.enable !== false);
      Button.opacity(this.enable === false ? TEXT_OPACITY : 1);
      Button.onClick(() => this.onClickButton());
    }, Button);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Stack.create();
    }, Stack);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Progress.create({ value: this.getButtonProgress(), total: MAX_PROGRESS, style: ProgressStyle.Capsule });
      Progress.height(BUTTON_NORMARL_HEIGHT);
      Progress.borderRadius(BUTTON_BORDER_RADIUS);
      Progress.width(width);
      Progress.style({ borderWidth: 1, borderColor: '#330A59F7' });
    }, Progress);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Row.create();
      Row.constraintSize({ minWidth: BUTTON_NORMARL_WIDTH });
    }, Row);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(label);
      Text.fontSize(TEXT_SIZE);
      Text.fontWeight(FontWeight.Medium);
      Text.fontColor(this.isLoading ? TEXT_COLOR : PROGRESS_TEXT_COLOR);
      Text.maxLines(1);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
      Text.padding({ left: 8, right: 8 });
    }, Text);
    Text.pop();
    Row.pop();
    Stack.pop();
    Button.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

export default { ProgressButton };
