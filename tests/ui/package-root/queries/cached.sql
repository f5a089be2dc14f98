SELECT 'from a file'
