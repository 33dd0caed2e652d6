# Writes OUT: the script MODULE and then WORKER, as the body of one function
# that the page starts as a worker from its source text.
file(READ ${MODULE} module)
file(READ ${WORKER} worker)
file(WRITE ${OUT} "self.d88Worker = function () {\n${module}\n${worker}\n};\n")
