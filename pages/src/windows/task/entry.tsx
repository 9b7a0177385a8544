import { mountPage } from '../mountPage';
import { TaskPage } from '../../features/taskWindow/TaskPage';

mountPage(TaskPage);
