/*
 * Mivo UI component module "lumoui.advanced.SelectionMenu": not written yet; the module
 * exports an empty default until its component lands.
 */
export default {};
