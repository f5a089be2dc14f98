this file is inside a subdirectory and is never embedded
