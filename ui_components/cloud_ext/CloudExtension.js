/*
 * Mivo UI component module "data.cloudExtension": not written yet; the module
 * exports an empty default until its component lands.
 */
export default {};
