import { mountPage } from '../mountPage';
import { TaskPage } from './TaskPage';

mountPage(TaskPage);
