/*
 * Mivo UI component module "lumoui.advanced.TreeView": not written yet; the module
 * exports an empty default until its component lands.
 */
export default {};
