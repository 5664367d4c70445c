# The layout of a script-module payload: five classes indexed at 60, the
# literal-array index at 80, one region, a 21-byte foreign area holding
# "L_ESTypeAnnotation;", and a module record whose field value is the
# module's import/export table.
version 11.0.2.0

proto p0 00 00 00 00
module_table exports local="*default*"

class record "L_ESModuleRecord;"
  field name="app/ability/ability_stage.js" type=#4 ref=exports
end
class slots "L_ESSlotNumberAnnotation;"
end
foreign_class types "L_ESTypeAnnotation;"
class info "L_ESTypeInfoRecord;"
end

code main_code vregs=3 args=3
  3e "AbilityStage"          # a string id
  4f :done                   # a forward jump
  06 #0 @table               # a literal-array id with its slot
  00
done:
  64
end
code ctor_code vregs=1 args=1
  64
end
literals table 05:1 02:7

class global "L_GLOBAL;"
  method func_main name="func_main_0" proto=p0 code=main_code
  method ctor name="AbilityStage" proto=p0 code=ctor_code
end
