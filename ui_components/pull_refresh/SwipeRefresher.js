/*
 * Mivo UI component module "lumoui.advanced.SwipeRefresher": the loading
 * indicator of a pull-to-refresh, a spinner beside a line of text.
 */
const TEXT_COLOR = { id: -1, type: 10001, params: ['sys.color.mivo_id_color_text_secondary'], bundleName: '', moduleName: '' };
const TEXT_SIZE = { id: -1, type: 10002, params: ['sys.float.mivo_id_text_size_body2'], bundleName: '', moduleName: '' };
const LOADING_SIZE = 24;

export class SwipeRefresher extends ViewPU {
  constructor(parent, params, __localStorage, elmtId = -1) {
    super(parent, __localStorage, elmtId);
    this.__content = new SynchedPropertySimpleOneWayPU(params.content, this, 'content');
    this.__isLoading = new SynchedPropertySimpleOneWayPU(params.isLoading, this, 'isLoading');
    this.setInitiallyProvidedValue(params);
  }

  setInitiallyProvidedValue(params) {
    if (params.content === undefined) {
      this.__content.set('');
    }
    if (params.isLoading === undefined) {
      this.__isLoading.set(false);
    }
  }

  updateStateVars(params) {
    this.__content.reset(params.content);
    this.__isLoading.reset(params.isLoading);
  }

  purgeVariableDependenciesOnElmtId(rmElmtId) {
    this.__content.purgeDependencyOnElmtId(rmElmtId);
    this.__isLoading.purgeDependencyOnElmtId(rmElmtId);
  }

  aboutToBeDeleted() {
    this.__content.aboutToBeDeleted();
    this.__isLoading.aboutToBeDeleted();
    this.aboutToBeDeletedInternal();
  }

  get content() {
    return this.__content.get();
  }

  set content(newValue) {
    this.__content.set(newValue);
  }

  get isLoading() {
    return this.__isLoading.get();
  }

  set isLoading(newValue) {
    this.__isLoading.set(newValue);
  }

  initialRender() {
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Flex.create({ justifyContent: FlexAlign.Center, alignItems: ItemAlign.Center });
      Flex.margin({ top: 16, bottom: 16 });
    }, Flex);
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      If.create();
      if (this.isLoading) {
        this.ifElseBranchUpdateFunction(0, () => {
          this.observeComponentCreation2((elmtId, isInitialRender) => {
            LoadingProgress.create();
            LoadingProgress.width(LOADING_SIZE);
            LoadingProgress.height(LOADING_SIZE);
            LoadingProgress.margin({ right: 4 });
          }, LoadingProgress);
        });
      }
    }, If);
    If.pop();
    this.observeComponentCreation2((elmtId, isInitialRender) => {
      Text.create(String(this.content ?? ''));
      Text.fontColor(TEXT_COLOR);
      Text.fontSize(TEXT_SIZE);
      Text.maxLines(1);
      Text.textOverflow({ overflow: TextOverflow.Ellipsis });
    }, Text);
    Text.pop();
    Flex.pop();
  }

  rerender() {
    this.updateDirtyElements();
  }
}

export default { SwipeRefresher };
